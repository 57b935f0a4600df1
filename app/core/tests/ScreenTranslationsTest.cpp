/*
 * Checks how a screen picks its texts: from its own table when that loads, otherwise from the
 * global one. The fixture writes a folder catalogue holding one good and one malformed table,
 * registers a global table with the language manager, and opens the catalogue on that folder. The
 * test then loads several keys, stepping the world until each load settles, and compares the text,
 * the table pointer and the error.
 */
#include "app/core/ScreenTranslations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/LanguageManager.h"
#include "app/core/Translations_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::ScreenTranslations;

constexpr const char* kGlobal = R"json({"listTranslations": [
  {"idLocalizedText": "HOME_PERFIL", "translations": [{"language": "Esp", "translatedText": "Perfil (global)"}]}]})json";
constexpr const char* kOwn = R"json({"listTranslations": [
  {"idLocalizedText": "HOME_PERFIL", "translations": [{"language": "Esp", "translatedText": "Perfil (propio)"}]}]})json";

// A screen's own table from a folder catalogue, over a global table that has every text.
class ScreenTranslationsTest : public ::testing::Test {
 protected:
  ScreenTranslationsTest() : source(dir / "catalogue") {
    engine::Log::SetConsoleEnabled(false);
    Tavol_Language::LanguageManager::ResetForTests();
    source.AddDefinition("translations/home", "Translations_SO", {"PRELOAD"}, kOwn);
    // The entry exists in the catalogue but its list is a number, so this covers a table that is
    // found and cannot be read, unlike a key that is absent.
    source.AddDefinition("translations/rota", "Translations_SO", {"PRELOAD"}, R"({"listTranslations": 7})");
    source.Write();
    auto& language = world.CreateObject("LanguageManager").AddComponent<Tavol_Language::LanguageManager>();
    language.SetGlobalTable(*Tavol_Language::Translations_SO::FromJson(kGlobal));
    engine::AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
  }
  ~ScreenTranslationsTest() override { Tavol_Language::LanguageManager::ResetForTests(); }

  // Members are built in this order and destroyed in reverse: source needs dir for its path, and
  // the catalogue, which was given the world, goes before it.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  engine::World world;
  std::unique_ptr<engine::AssetCatalogue> catalogue;
};

TEST_F(ScreenTranslationsTest, OwnTableWhenItLoadsAndTheGlobalTextWithAReasonWhenItDoesNot) {
  const struct {
    const char* key;
    bool withCatalogue;
    const char* shown;
    bool hasOwnTable;
  } cases[] = {
      {"translations/home", true, "Perfil (propio)", true},
      {"translations/no_existe", true, "Perfil (global)", false},
      {"translations/rota", true, "Perfil (global)", false},
      {"translations/home", false, "Perfil (global)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.withCatalogue ? "" : " without a catalogue"));
    ScreenTranslations texts;
    EXPECT_EQ(texts.Own(LocalizedTextsDefinitions::HOME_PERFIL), "Perfil (global)") << "before loading";
    texts.Load(c.withCatalogue ? catalogue.get() : nullptr, c.key);
    // Load does not promise a result on return, so the world is stepped until the load has either
    // succeeded or failed.
    ASSERT_TRUE(testsupport::StepUntil(world, [&] { return texts.Settled(); }));
    EXPECT_EQ(texts.Own(LocalizedTextsDefinitions::HOME_PERFIL), c.shown);
    EXPECT_EQ(texts.table() != nullptr, c.hasOwnTable);
    // The error is empty exactly when the screen has its own table, so falling back to the global
    // text still leaves a reason.
    EXPECT_EQ(texts.error().empty(), c.hasOwnTable) << texts.error();
  }
}

}  // namespace
