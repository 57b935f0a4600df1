/*
 * Checks how translated texts are read from JSON, looked up by id and language, and tied to the
 * language stored in the settings. The fixture loads a table from a data file into a
 * LanguageManager living in its own world, and the tests then query that manager. The manager is
 * reached through a static instance, so it has to be reset around each test that creates one.
 * Failures are checked through captured log lines as well as through the returned texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/core/LanguageManager.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/platform/Settings.h"

namespace {

using engine::LogLevel;
using Tavol_Language::Language;
using Tavol_Language::LanguageManager;
using Tavol_Language::LocalizedText;
using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Language::TextWithTranslation;
using Tavol_Language::Translations_SO;
using Id = LocalizedTextsDefinitions;

// Compared as whole lines by CountExact, so a change of wording in the manager must be repeated
// here. The id's name is appended to this one.
constexpr const char* kMissingIdError =
    "[LanguageManager] ERROR: No se ha encontrado traduccion para el id: ";
constexpr const char* kMissingListError =
    "[LanguageManager] ERROR: No se ha encontrado traduccion en la lista para el idioma actual";

std::string FixtureText(const std::string& name) {
  // Without the variable the path is relative to the working directory, so the tests must then run
  // from the source root.
  const char* root = std::getenv("TAVOL_SOURCE_DIR");
  const std::filesystem::path base = root != nullptr ? root : ".";
  std::string text;
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void. After a failed read the text still goes back to the caller.
  EXPECT_TRUE(engine::ReadWholeFile(base / "app/core/tests/data" / name, text)) << name;
  return text;
}

class LanguageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the manager is created: an instance left by an earlier test would make this
    // one the refused second manager.
    LanguageManager::ResetForTests();
    engine::Log::SetConsoleEnabled(false);
    auto table = Translations_SO::FromJson(FixtureText("translations_global.json"));
    // Stops the set-up here, since the table is dereferenced below.
    ASSERT_TRUE(table.has_value());
    manager_ = &world_.CreateObject("LanguageManager").AddComponent<LanguageManager>();
    manager_->SetGlobalTable(*table);
  }
  // Runs before the fixture's members are destroyed, so the static instance is cleared while
  // world_ still exists.
  void TearDown() override { LanguageManager::ResetForTests(); }

  engine::World world_;
  // Borrowed: the component belongs to an object of world_.
  LanguageManager* manager_ = nullptr;
};

// Data files may give an id by its number, so a changed value would make existing files select
// another text. This test pins a sample of the values and the size of the whole list.
TEST(LocalizedTextsDefinitionsTest, EveryNameHasItsFixedValue) {
  struct Case {
    Id id;
    int value;
  };
  const Case cases[] = {{Id::VARIOS_DISFRAZ, 0},
                        {Id::VARIOS_DESCARGANDO, 156},
                        {Id::COSTUMES_APELLIDOS, 156},
                        {Id::VARIOS_EMPEZAMOS, 159},
                        {Id::VISOR_ROBOTMESSAGES_PREGUNTAS_MAS_COMPLICADAS, 152},
                        {Id::LOGIN_MESSAGE_CONTRASEÑA_INCORRECTA, 125},
                        {Id::LOGIN_SESION, 174},
                        {Id::SCHOOL_ERROR_CODIGO_ALUMNO_LONGITUD, 77},
                        {Id::DOWNLOADS_CANCELAR_DESCARGA, 170},
                        {Id::VARIOS_TERMINOS_USO, 184},
                        {Id::VARIOS_CARPETA_DATOS_EN_USO, 209},
                        {Id::HOME_CURSO_PRIMERO, 3},
                        {Id::HOME_CURSO_SEXTO, 8},
                        {Id::VISOR_FICHAS_NO_DISPONIBLES, 220}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.id), c.value) << Tavol_Language::LocalizedTextName(c.id);
  }
  // 141 names, of which only the pair at 156 shares a value.
  std::set<int> values;
  // Sets drop duplicates, so their sizes below show how many distinct names and values there are.
  std::set<std::string_view> names;
  for (const auto& entry : Tavol_Language::AllLocalizedTexts()) {
    values.insert(static_cast<int>(entry.id));
    names.insert(entry.name);
    // For the pair at 156 this holds too, since both names convert to equal enum values.
    EXPECT_EQ(Tavol_Language::LocalizedTextFromName(entry.name), entry.id) << entry.name;
  }
  EXPECT_EQ(Tavol_Language::AllLocalizedTexts().size(), 141u);
  EXPECT_EQ(names.size(), 141u);
  EXPECT_EQ(values.size(), 140u);
  // The enum value cannot tell which of its two names was written, so the lookup by value settles
  // on one of them.
  EXPECT_EQ(Tavol_Language::LocalizedTextName(Id::COSTUMES_APELLIDOS), "VARIOS_DESCARGANDO");
  EXPECT_FALSE(Tavol_Language::LocalizedTextFromName("VARIOS_INVENTADO").has_value());
}

TEST_F(LanguageManagerTest, StartsInSpanishAndIsReady) {
  // No frame has been run since the component was added, so the manager must be ready as soon as
  // AddComponent returns.
  EXPECT_EQ(manager_->CurrentLanguage(), Language::Esp);
  EXPECT_TRUE(LanguageManager::IsInitialized());
  EXPECT_EQ(LanguageManager::Instance(), manager_);
}

TEST_F(LanguageManagerTest, LooksUpTheGlobalTable) {
  engine::LogCapture log;
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_ARRANCANDO), "Arrancando");
  // Given by number in the file.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_EMPEZAMOS), "¡Empezamos!");
  // The first entry for the id has no Spanish text: the second one answers.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_SI), "Sí");
  // An unknown language inside an entry is skipped, the Spanish text after it kept.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_NO), "No");
  // Two names of one value read one entry.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::COSTUMES_APELLIDOS), "Descargando");
  // Covers all the lookups above: passing over an entry that lacks the current language must not
  // log an error when a later one answers.
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(LanguageManagerTest, MissingIdGivesEmptyTextAndOneErrorNamingIt) {
  engine::LogCapture log;
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::HOME_ROBOT), "");
  EXPECT_EQ(log.CountExact(std::string(kMissingIdError) + "HOME_ROBOT"), 1);
  // With the exact count above, this shows that the named error was the only one.
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(LanguageManagerTest, ListLookupTakesTheFirstInTheCurrentLanguage) {
  engine::LogCapture log;
  // The Valencian text is passed over, the first Spanish one wins and "hola" is not reached.
  const Tavol_Language::TranslationList list = {
      {Language::Val, "bon dia"}, {Language::Esp, "buenos días"}, {Language::Esp, "hola"}};
  EXPECT_EQ(manager_->GetTranslationForListOfTexts(list), "buenos días");
  // There is no fallback to another language: a list with only English gives empty text while
  // Spanish is current.
  EXPECT_EQ(manager_->GetTranslationForListOfTexts({{Language::Eng, "hello"}}), "");
  EXPECT_EQ(log.CountExact(kMissingListError), 1);
}

TEST_F(LanguageManagerTest, ScreenSetWithoutTheIdGivesEmptyListAndTheListError) {
  Translations_SO screen;
  // Stored under one name of value 156 and looked up below under the other, so this also shows
  // that the two names are interchangeable in a screen's set.
  screen.listTranslations.push_back(LocalizedText{Id::COSTUMES_APELLIDOS, {{Language::Esp, "Apellidos"}}});
  screen.listTranslations.push_back(LocalizedText{Id::COSTUMES_APELLIDOS, {{Language::Esp, "Otro"}}});
  screen.listTranslations.push_back(LocalizedText{Id::COSTUMES_NOMBRE, {}});
  // The first entry of the id is the one returned, even when a later one exists.
  EXPECT_EQ(manager_->GetTranslationForListOfTexts(screen.GetTranslationsForTextId(Id::VARIOS_DESCARGANDO)),
            "Apellidos");
  EXPECT_TRUE(screen.GetTranslationsForTextId(Id::HOME_PERFIL).empty());

  // Starts here so that only the next lookup is counted.
  engine::LogCapture log;
  EXPECT_EQ(manager_->GetTranslationForListOfTexts(screen.GetTranslationsForTextId(Id::HOME_PERFIL)), "");
  EXPECT_EQ(log.CountExact(kMissingListError), 1);
}

TEST_F(LanguageManagerTest, ChosenLanguageIsUsedAndStored) {
  manager_->ChooseLanguage(Language::Val);
  EXPECT_EQ(manager_->CurrentLanguage(), Language::Val);
  // The first VARIOS_SI entry has no Valencian text: the second one answers.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_SI), "Sí (val)");
  // The setting holds the language's name, not its number.
  EXPECT_EQ(world_.settings().GetString(LanguageManager::kLanguageSettingKey),
            std::optional<std::string>("Val"));
  manager_->ChooseLanguage(Language::Eng);
  // A second change takes effect at once, with the same manager and table.
  EXPECT_EQ(manager_->GetTranslationForTextDefinition(Id::VARIOS_SI), "Yes");
}

TEST(LanguageManagerSettingTest, StartsInTheStoredLanguageAndFallsBackToSpanish) {
  struct Case {
    // No value means the setting was never written, which is normal and gives no warning. An empty
    // string is a stored value that names no language, so it gives one.
    std::optional<std::string> stored;
    Language expected;
    int warnings;
  };
  const Case cases[] = {{std::nullopt, Language::Esp, 0},
                        {"Eng", Language::Eng, 0},
                        {"Val", Language::Val, 0},
                        {"Esp", Language::Esp, 0},
                        {"eng", Language::Esp, 1},  // names are exact
                        {"", Language::Esp, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    LanguageManager::ResetForTests();
    engine::LogCapture log;
    engine::World world;
    // Written before the component is added, because the manager takes its starting language from
    // the setting when it is created.
    if (c.stored) world.settings().SetString(LanguageManager::kLanguageSettingKey, *c.stored);
    auto& manager = world.CreateObject("LanguageManager").AddComponent<LanguageManager>();
    EXPECT_EQ(manager.CurrentLanguage(), c.expected);
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings);
    // Clears the instance before this round's world is destroyed at the end of the loop body.
    LanguageManager::ResetForTests();
  }
}

TEST_F(LanguageManagerTest, SecondManagerIsRefused) {
  engine::LogCapture log;
  auto& second = world_.CreateObject("LanguageManager2").AddComponent<LanguageManager>();
  // The first manager stays the instance; the second is only compared by address.
  EXPECT_EQ(LanguageManager::Instance(), manager_);
  EXPECT_NE(LanguageManager::Instance(), &second);
  EXPECT_EQ(log.CountExact("[Singleton] Se ha intentado crear una segunda instancia de un singleton."), 1);
}

TEST(Translations_SOTest, MalformedDefinitionsAreReportedNotFatal) {
  engine::Log::SetConsoleEnabled(false);
  // In order: no text, a cut object, an array at the top, a list of the wrong type and a missing
  // list. Each must give none and exactly one error line.
  for (const char* text : {"", "{", "[]", "{\"listTranslations\": 3}", "{\"other\": []}"}) {
    engine::LogCapture log;
    EXPECT_FALSE(Translations_SO::FromJson(text).has_value()) << text;
    EXPECT_EQ(log.CountExact("[Translations_SO] ERROR: Definicion de traducciones mal formada."), 1) << text;
  }
  engine::LogCapture log;
  // Three items, two of them faulty: 7 is not an object, and the HOME_PERFIL translation has no
  // text. Two entries remain, HOME_PERFIL with an empty list and HOME_ROBOT whole, and two
  // warnings are logged.
  const auto partial = Translations_SO::FromJson(
      R"({"listTranslations": [7, {"idLocalizedText": "HOME_PERFIL", "translations": [{"language": "Esp"}]},
          {"idLocalizedText": "HOME_ROBOT", "translations": [{"language": "Esp", "translatedText": "Robot"}]}]})");
  ASSERT_TRUE(partial.has_value());
  ASSERT_EQ(partial->listTranslations.size(), 2u);
  EXPECT_TRUE(partial->GetTranslationsForTextId(Id::HOME_PERFIL).empty());
  EXPECT_EQ(partial->GetTranslationsForTextId(Id::HOME_ROBOT),
            (Tavol_Language::TranslationList{TextWithTranslation(Language::Esp, "Robot")}));
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

}  // namespace
