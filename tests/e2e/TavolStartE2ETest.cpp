// Starts the real tavol executable headless on virtual time with the bundled catalogue, waits for the start
// screen's status line to reach the "let's start" text of the catalogue's global table, and takes a
// screenshot of it. On an empty data folder, the database it creates holds the catalogue's default
// players, the first one selected, each wearing its authored items.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"

namespace {

// The text of a text id in the built catalogue's global table, in one language (Spanish unless told);
// empty when it cannot be read.
std::string GlobalText(const std::filesystem::path& catalogue, const std::string& id,
                       const std::string& language = "Esp") {
  // The lookup takes two steps: the manifest gives the file behind the key "translations/global",
  // and that table, found relative to the catalogue folder, gives the text.
  std::string manifestText;
  if (!engine::ReadWholeFile(catalogue / "manifest.json", manifestText)) return {};
  // With the last argument false, nlohmann does not throw on bad JSON but returns a discarded
  // value. That value is not an object, so the check below turns a damaged manifest into an empty
  // result.
  const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("assets")) return {};
  for (const nlohmann::json& asset : manifest["assets"]) {
    if (asset.value("key", "") != "translations/global") continue;
    std::string tableText;
    if (!engine::ReadWholeFile(catalogue / asset.value("file", ""), tableText)) return {};
    const nlohmann::json table = nlohmann::json::parse(tableText, nullptr, false);
    if (!table.is_object()) return {};
    // A table without the list falls back to an empty array, so the loop does not run and the
    // result is empty.
    for (const nlohmann::json& entry : table.value("listTranslations", nlohmann::json::array())) {
      if (entry.value("idLocalizedText", "") != id) continue;
      for (const nlohmann::json& translation : entry.value("translations", nlohmann::json::array())) {
        // When an entry has the id but not the language, the search goes on to later entries. If
        // two entries match both, the first one in the table wins.
        if (translation.value("language", "") == language) return translation.value("translatedText", "");
      }
    }
  }
  // Reached when the manifest does not list the table, the id is unknown or the language is
  // missing. The caller cannot tell these apart from a stored empty text.
  return {};
}

TEST(TavolStartE2E, StatusReachesLetsStartAndTheScreenIsDrawn) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  const std::string empezamos = GlobalText(catalogue, "VARIOS_EMPEZAMOS");
  // GlobalText reports its failures as an empty string. Without this stop, the script would wait
  // for a status of just three dots.
  ASSERT_FALSE(empezamos.empty());

  testsupport::TempDir dir;
  const std::filesystem::path script = dir / "start.txt";
  {
    // The inner block closes the stream, so the whole script is on disk before the game is started
    // to read it.
    std::ofstream out(script);
    // The status line is the catalogue's text followed by three dots, which are added here and are
    // not part of the table.
    out << "wait-text Start/SafeArea/StatusPanel/TxtStatus \"" << empezamos << "...\" 30\n"
        << "expect-inactive SceneLoadManager/FadeCover\n"
        << "screenshot start.png\n"
        << "quit\n";
  }
  // The screenshots go to the same folder as the run, which is why start.png is read straight from
  // it below. Options not named here keep their defaults.
  const testsupport::TavolRun run =
      testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, script, dir.path(), {.screenshots = dir.path()});
  const std::string& log = run.log;
  ASSERT_EQ(run.status, 0) << log;

  std::string png;
  ASSERT_TRUE(engine::ReadWholeFile(dir / "start.png", png)) << log;
  // This also protects the next line, since substr(1, 3) throws on an empty string. A PNG file
  // starts with one non-text byte and then the letters PNG, hence the offset of 1.
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Every manager came up one after another before the status changed.
  for (const char* line : {"AppManager cargado.", "StorageManager cargado.", "UserManager cargado.",
                           "RobotManager cargado.", "SynchroManager cargado."}) {
    // Finds the line anywhere in the log. The order of the first three managers is compared in the
    // fresh-install test.
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// A script that waits for the start screen's "let's start" status and quits.
std::string WaitForLetsStart(const std::filesystem::path& catalogue) {
  // The text is GlobalText's default, Spanish, so this script suits runs whose screen is in
  // Spanish. The language test builds its own script for that reason.
  return "wait-text Start/SafeArea/StatusPanel/TxtStatus \"" + GlobalText(catalogue, "VARIOS_EMPEZAMOS") +
         "...\" 60\nquit\n";
}

// What the database should hold for one default player. The position in the list matters: the
// player at index 0 is expected to have idUser 1, the next one 2, and so on.
struct ExpectedPlayer {
  std::string name;
  bool leftHanded = false;
  // Kept sorted, because it is compared as a whole with rows that the query sorts by item.
  std::vector<std::string> worn;
};

// The players of the built catalogue's "default_users" definition; empty when it cannot be read.
std::vector<ExpectedPlayer> CatalogueDefaultPlayers(const std::filesystem::path& catalogue) {
  std::vector<ExpectedPlayer> players;
  std::string manifestText;
  if (!engine::ReadWholeFile(catalogue / "manifest.json", manifestText)) return players;
  const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("assets")) return players;
  for (const nlohmann::json& asset : manifest["assets"]) {
    if (asset.value("key", "") != "default_users") continue;
    std::string text;
    if (!engine::ReadWholeFile(catalogue / asset.value("file", ""), text)) return players;
    const nlohmann::json definition = nlohmann::json::parse(text, nullptr, false);
    if (!definition.is_object()) return players;
    for (const nlohmann::json& user : definition.value("listDefaultUsers", nlohmann::json::array())) {
      ExpectedPlayer player;
      player.name = user.value("userName", "");
      player.leftHanded = user.value("leftHanded", false);
      // The JSON array is converted straight to strings. A player without the list gets an empty
      // one and is then expected to wear nothing.
      player.worn = user.value("listCostumeItemsEquiped", std::vector<std::string>());
      // Plain string order, which matches SQLite's default ordering of text. The authored order is
      // lost, so the test compares which items are worn and not their sequence.
      std::sort(player.worn.begin(), player.worn.end());
      players.push_back(std::move(player));
    }
  }
  return players;
}

std::string RunTavol(const testsupport::TempDir& dir, const std::string& scriptText,
                     const std::string& extraArguments = "") {
  // A second call with the same folder overwrites this script but keeps the data the earlier run
  // left there.
  const std::filesystem::path script = dir / "script.txt";
  {
    std::ofstream out(script);
    out << scriptText;
  }
  const testsupport::TavolRun run = testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, script, dir.path(),
                                                                {.extraArguments = extraArguments});
  // GoogleTest's fatal assertions need a function that returns void, so a bad exit is recorded
  // here without stopping the caller. Callers that must not go on check HasFailure() afterwards.
  EXPECT_EQ(run.status, 0) << run.log;
  return run.log;
}

TEST(TavolLanguageE2E, StartScreenShowsTheChosenLanguageAndKeepsItForTheNextRun) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  struct Run {
    std::string arguments;
    std::string language;  // the one the screen must show
  };
  // English chosen; the next run without the option stays English; then Valencian; then back to Spanish.
  const Run runs[] = {
      {"--language Eng", "Eng"}, {"", "Eng"}, {"--language Val", "Val"}, {"--language Esp", "Esp"}};
  // One folder serves the four runs and must stay outside the loop: the second run, which has no
  // option, can find English only in what the first one stored.
  testsupport::TempDir dir;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.arguments.empty() ? "(stored setting)" : run.arguments);
    const std::string text = GlobalText(catalogue, "VARIOS_EMPEZAMOS", run.language);
    ASSERT_FALSE(text.empty());
    const std::string script =
        "wait-text Start/SafeArea/StatusPanel/TxtStatus \"" + text + "...\" 60\nquit\n";
    RunTavol(dir, script, run.arguments);
    // A later run may depend on the setting an earlier one stored, so the sequence stops at the
    // first failure.
    ASSERT_FALSE(HasFailure());
  }
  // Each language's text differs, so the screen really changed.
  EXPECT_NE(GlobalText(catalogue, "VARIOS_EMPEZAMOS", "Eng"),
            GlobalText(catalogue, "VARIOS_EMPEZAMOS", "Val"));
  EXPECT_NE(GlobalText(catalogue, "VARIOS_EMPEZAMOS", "Eng"),
            GlobalText(catalogue, "VARIOS_EMPEZAMOS", "Esp"));
}

// The description of a course in one language, from the built catalogue; empty when it cannot be read.
std::string CourseDescription(const std::filesystem::path& catalogue, const std::string& key,
                              const std::string& language) {
  // Same route through the manifest as GlobalText, but the asset key comes from the caller and the
  // translations sit directly under "descripcion", with no text id in between.
  std::string manifestText;
  if (!engine::ReadWholeFile(catalogue / "manifest.json", manifestText)) return {};
  const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("assets")) return {};
  for (const nlohmann::json& asset : manifest["assets"]) {
    if (asset.value("key", "") != key) continue;
    std::string text;
    if (!engine::ReadWholeFile(catalogue / asset.value("file", ""), text)) return {};
    const nlohmann::json course = nlohmann::json::parse(text, nullptr, false);
    if (!course.is_object()) return {};
    for (const nlohmann::json& entry : course.value("descripcion", nlohmann::json::array())) {
      if (entry.value("language", "") == language) return entry.value("translatedText", "");
    }
  }
  return {};
}

TEST(TavolLanguageE2E, HomeAndSlotScreensShowTheYearTheAreaAndTheCourseDescriptionInTheChosenLanguage) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  for (const char* language : {"Eng", "Val"}) {
    SCOPED_TRACE(language);
    const std::string area = GlobalText(catalogue, "SLOTS_ORTOGRAFIA", language);
    const std::string description = CourseDescription(catalogue, "curso_pri", language);
    const std::string year = GlobalText(catalogue, "HOME_CURSO_PRIMERO", language);
    // The three expected texts are checked before the game starts, so a gap in the catalogue is
    // reported as such and not as a screen that shows the wrong text.
    ASSERT_FALSE(area.empty());
    ASSERT_FALSE(description.empty());
    ASSERT_FALSE(year.empty());
    // A fresh folder for each language, so the language on screen comes from the option and not
    // from a setting stored by the previous pass.
    testsupport::TempDir dir;
    // The year is checked on the home screen before the tap leaves it; the area and the
    // description belong to the screen that opens next. BtnCurso1 and the key "curso_pri" must
    // stand for the same course.
    const std::string script =
        "wait-scene Home 60\nwait-text Home/SafeArea/Cursos/BtnCurso1/TxtCurso \"" + year +
        "\" 30\nwait 2\ntap Home/SafeArea/Cursos/BtnCurso1\nwait-scene SlotSelection 30\n"
        "wait-text SlotSelection/SafeArea/BotoneraArea/BtnOrtografia/TxtOrtografia \"" +
        area + "\" 30\nwait-text SlotSelection/SafeArea/PanelCurso/TxtCursoDescription \"" + description +
        "\" 30\nquit\n";
    RunTavol(dir, script, std::string("--language ") + language);
  }
}

TEST(TavolLanguageE2E, UnknownLanguageIsRefusedOnTheCommandLine) {
  testsupport::TempDir dir;
  // No script is given to end this run, so the test relies on the program exiting by itself. The
  // order of the redirections matters: standard error follows standard output into the file.
  const std::string command = std::string("\"") + TAVOL_E2E_EXECUTABLE + "\" --language Fra > \"" +
                              (dir / "log.txt").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::string log;
  engine::ReadWholeFile(dir / "log.txt", log);
  // This is the raw status from std::system, so a crash or a missing executable would pass here
  // too. The message checked next ties the exit to the refused language.
  EXPECT_NE(status, 0);
  EXPECT_NE(log.find("expected Esp, Val or Eng"), std::string::npos) << log;
}

TEST(TavolFreshInstallE2E, NewDatabaseHoldsTheCatalogueDefaultPlayersWithTheirWornItems) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  const std::vector<ExpectedPlayer> expected = CatalogueDefaultPlayers(catalogue);
  // CatalogueDefaultPlayers returns an empty list when it cannot read the catalogue. Stopping here
  // also keeps expected.front() below valid.
  ASSERT_EQ(expected.size(), 3u);

  testsupport::TempDir dir;
  // The "let's start" status comes once every manager is up.
  const std::string log = RunTavol(dir, WaitForLetsStart(catalogue));
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(log.find("No se han podido cargar los jugadores por defecto"), std::string::npos) << log;
  // Start-up kept its order: the players exist before the player manager comes up.
  const auto storageLine = log.find("StorageManager cargado.");
  const auto userLine = log.find("UserManager cargado.");
  // Both lines must be found before they are compared: npos is the largest size_t, so a missing
  // line would count as coming last and the order checks would pass.
  ASSERT_NE(storageLine, std::string::npos) << log;
  ASSERT_NE(userLine, std::string::npos) << log;
  EXPECT_LT(log.find("AppManager cargado."), storageLine);
  EXPECT_LT(storageLine, userLine);

  // Opened after the run has ended, and read-only, so looking at the database cannot create or
  // change it.
  SQLite::Database db((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
  SQLite::Statement users(db, "SELECT idUser, name, leftHanded, currentSelected FROM Users ORDER BY idUser");
  std::size_t count = 0;
  while (users.executeStep()) {
    // Rows are paired with the catalogue by position, so an extra row must stop the test before it
    // indexes past the end.
    ASSERT_LT(count, expected.size());
    const ExpectedPlayer& player = expected[count];
    const int id = users.getColumn(0).getInt();
    EXPECT_EQ(id, static_cast<int>(count) + 1);
    EXPECT_EQ(users.getColumn(1).getString(), player.name);
    EXPECT_EQ(users.getColumn(2).getInt() == 1, player.leftHanded) << player.name;
    EXPECT_EQ(users.getColumn(3).getInt(), count == 0 ? 1 : 0) << player.name;

    SQLite::Statement worn(db,
                           "SELECT idCostumeItem FROM CostumesEquippedByUser WHERE idUser = ? "
                           "ORDER BY idCostumeItem");
    // SQLite numbers its parameters from 1.
    worn.bind(1, id);
    std::vector<std::string> items;
    while (worn.executeStep()) items.push_back(worn.getColumn(0).getString());
    EXPECT_EQ(items, player.worn) << player.name;
    ++count;
  }
  // The check inside the loop catches too many players and this one too few: with two rows, count
  // ends at 2 against 3.
  EXPECT_EQ(count, expected.size());

  // The worn items are known to the database, so the selected player shows through the views.
  SQLite::Statement current(db, "SELECT COUNT(*) FROM view_current_user_with_costume_equipped");
  ASSERT_TRUE(current.executeStep());
  // The view should give one row for each item worn by the selected player, who is the first of
  // the list.
  EXPECT_EQ(current.getColumn(0).getInt(), static_cast<int>(expected.front().worn.size()));
}

TEST(TavolFreshInstallE2E, CatalogueWithoutTheDefinitionLogsAndStillFinishesStartUp) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  // A copy of the catalogue whose manifest no longer lists the default players.
  testsupport::TempDir dir;
  const std::filesystem::path copy = dir / "catalogue";
  // The manifest is edited in a copy, so the built catalogue stays intact for the other tests.
  std::filesystem::copy(catalogue, copy, std::filesystem::copy_options::recursive);
  std::string manifestText;
  ASSERT_TRUE(engine::ReadWholeFile(copy / "manifest.json", manifestText));
  nlohmann::json manifest = nlohmann::json::parse(manifestText);
  // A reference, so the erase below changes the manifest that is written back.
  nlohmann::json& assets = manifest["assets"];
  // remove_if moves the kept assets to the front and returns where they end; erase then cuts off
  // the rest. The definition's own file stays in the copy, but nothing in the manifest points to
  // it.
  assets.erase(
      std::remove_if(assets.begin(), assets.end(),
                     [](const nlohmann::json& asset) { return asset.value("key", "") == "default_users"; }),
      assets.end());
  ASSERT_TRUE(engine::WriteWholeFileAtomic(copy / "manifest.json", manifest.dump()));

  const std::filesystem::path script = dir / "script.txt";
  {
    std::ofstream out(script);
    out << WaitForLetsStart(catalogue);
  }
  const testsupport::TavolRun run = testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, script, dir.path(), {.extraArguments = "--content \"" + copy.string() + "\""});
  const std::string& log = run.log;
  ASSERT_EQ(run.status, 0) << log;
  EXPECT_NE(
      log.find("[DefaultUserAsset] ERROR: No se han podido cargar los jugadores por defecto: default_users"),
      std::string::npos)
      << log;
  // Start-up went on past the failed load: this manager reports after the players should have been
  // created.
  EXPECT_NE(log.find("SynchroManager cargado."), std::string::npos) << log;
}

// SDL's disk driver as the sound card (it writes the mix to a file once the device opens), with the mixer
// library the program is told to open; unset again afterwards.
class DiskSoundCard {
 public:
  // These variables belong to the test process and are inherited by programs it starts, so the
  // object must be alive when the game is launched.
  DiskSoundCard(const std::filesystem::path& mixFile, const char* mixerLibrary) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", mixFile.c_str(), 1);
    if (mixerLibrary != nullptr) setenv("TAVOL_MIXER_LIBRARY", mixerLibrary, 1);
  }
  ~DiskSoundCard() {
    // The driver is set to SDL's silent "dummy" and not to its earlier value, so games started
    // later from this process do not open a real sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("TAVOL_MIXER_LIBRARY");
  }
  // A copy would reset the variables when destroyed, while the first object was still in use.
  DiskSoundCard(const DiskSoundCard&) = delete;
  DiskSoundCard& operator=(const DiskSoundCard&) = delete;
};

TEST(TavolSoundE2E, TheSoundDeviceOpensWithTheMixerAndWithoutItTheGamePlaysOnInSilence) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  const std::string missingLine = "No se ha podido cargar SDL_mixer, el juego sigue sin sonido";
  struct Case {
    const char* mixerLibrary;  // null: the program's own
    bool sounds;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"libtavol-no-such-mixer.so.0", false}}) {
    SCOPED_TRACE(c.mixerLibrary != nullptr ? c.mixerLibrary : "the installed mixer");
    // A new folder for each case, so the mix file left by the first cannot be taken for output of
    // the second.
    testsupport::TempDir dir;
    const std::filesystem::path mixFile = dir / "mix.raw";
    std::string log;
    {
      // It needs a name: an unnamed temporary would be destroyed at the end of this line, before
      // the game starts. The block restores the environment before the checks, which may leave the
      // test early.
      const DiskSoundCard card(mixFile, c.mixerLibrary);
      log = RunTavol(dir, WaitForLetsStart(catalogue));
    }
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(log.find("SynchroManager cargado."), std::string::npos) << log;
    // The disk driver creates the file when the device opens, so its presence tells whether the
    // game got as far as opening sound.
    EXPECT_EQ(std::filesystem::exists(mixFile), c.sounds) << log;
    EXPECT_EQ(log.find(missingLine) != std::string::npos, !c.sounds) << log;
    if (!c.sounds) {
      EXPECT_NE(log.find("libtavol-no-such-mixer.so.0"), std::string::npos) << log;
    }
  }
}

// Virtual time repeats a run exactly, chance included: the card a session draws first and the avatar's
// gestures are the same on every run of the same script.
TEST(TavolVirtualTimeE2E, TwoRunsOfOneScriptDrawTheSameScreens) {
  if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  }
  testsupport::TempDir dir;
  const std::filesystem::path script = dir / "session.txt";
  {
    std::ofstream out(script);
    out << "open-slot slot_pri_ort_01 30\n"
        << "wait-card 20\n"
        << "wait 2.5\n"
        << "screenshot first.png\n"
        << "tap-answer right\n"
        << "wait 3\n"
        << "wait-card 20\n"
        << "screenshot second.png\n"
        << "quit\n";
  }
  // Indexed by run first and by screenshot second.
  std::string shots[2][2];
  for (int run = 0; run < 2; ++run) {
    // Each run has its own folder, so the second one does not start from the first one's progress
    // and does not overwrite its pictures.
    const std::filesystem::path folder = dir / ("run" + std::to_string(run));
    std::filesystem::create_directories(folder);
    const testsupport::TavolRun result =
        testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, script, folder, {.screenshots = folder});
    ASSERT_EQ(result.status, 0) << result.log;
    ASSERT_TRUE(engine::ReadWholeFile(folder / "first.png", shots[run][0]));
    ASSERT_TRUE(engine::ReadWholeFile(folder / "second.png", shots[run][1]));
  }
  // The pictures are compared byte for byte. EXPECT_TRUE on the comparison keeps a failure from
  // printing the binary contents, as EXPECT_EQ would.
  EXPECT_TRUE(shots[0][0] == shots[1][0]) << "the first card differs between two runs";
  EXPECT_TRUE(shots[0][1] == shots[1][1]) << "the second card differs between two runs";
}

}  // namespace
