// What keeps the game from starting (no catalogue, a damaged one, a data folder it cannot write) is found
// before anything is built, shown to the child's parent in the game's language with a retry, and the
// retry goes on to the start screen once the cause is gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppRegistration.h"
#include "app/StartChecks.h"
#include "app/StartProblemScreen.h"
#include "app/content/AssetsManager.h"
#include "app/core/BuiltInTexts.h"
#include "app/core/Utils.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/widgets/Text.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WithoutFileOverride.h"

namespace {

namespace fs = std::filesystem;
using Kind = Tavol_Utils::StartProblem::Kind;

// The stream is a temporary, so the file is flushed and closed by the end of the statement, and a
// check that runs next reads all of it. An ofstream makes no folders, hence the step before it. A
// file already there is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A catalogue of one picture in `folder`, which is what it returns (as the game's --content takes it).
std::string WriteOneLogoCatalogue(const fs::path& folder) {
  testsupport::TestCatalogue catalogue(folder);
  catalogue.AddSprite("ui/logo", {"PRELOAD"});
  catalogue.Write();
  // The helper object ends with this return, while the files stay for the caller to check, serve
  // or delete.
  return catalogue.folder().string();
}

// One start to check: `prepare` sets up a fresh folder and the options, then CheckStart must
// either find nothing or find exactly the one cause that was planted.
struct CheckCase {
  const char* name;
  // Prepares the folder and gives the options' catalogue and data folder.
  std::function<void(const fs::path& dir, Tavol_Utils::AppOptions& options)> prepare;
  // Nullopt means that the start may go on; `reasonPart` is not looked at then.
  std::optional<Kind> expected;
  // A part is enough, because the full reason can hold the path of a temporary folder that this
  // table cannot know.
  const char* reasonPart;
};

TEST(StartChecksTest, EachCauseIsFoundAndNamed) {
  // The cases that need a working catalogue call this first and then change one thing, so a
  // problem found can only come from that change. It leaves the data folder as the loop set it.
  const auto goodCatalogue = [](const fs::path& dir, Tavol_Utils::AppOptions& options) {
    options.contentLocation = WriteOneLogoCatalogue(dir / "catalogue");
  };
  const std::vector<CheckCase> cases = {
      {"a good catalogue folder", goodCatalogue, std::nullopt, ""},
      {"the same as a file:// address",
       [&](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         goodCatalogue(dir, options);
         options.contentLocation = "file://" + options.contentLocation;
       },
       std::nullopt, ""},
      {"its manifest named directly",
       [&](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         goodCatalogue(dir, options);
         options.contentLocation += "/manifest.json";
       },
       std::nullopt, ""},
      {"a server's catalogue is checked when it opens",
       [](const fs::path&, Tavol_Utils::AppOptions& options) {
         // No problem is expected even though nobody answers at this address: the check does not
         // try to open a remote catalogue. It hands back no manifest either, which is why the loop
         // asks IsRemoteCatalogue as well.
         options.contentLocation = "http://127.0.0.1:9/c";
       },
       std::nullopt, ""},
      {"no such folder",
       [](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         options.contentLocation = (dir / "nowhere").string();
       },
       Kind::ContentMissing, "no content catalogue at"},
      {"a folder without a manifest",
       [](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         // The folder exists this time, so the kind is the same as in the case before and only the
         // reason tells the two apart.
         fs::create_directories(dir / "empty");
         options.contentLocation = (dir / "empty").string();
       },
       Kind::ContentMissing, "manifest.json is missing"},
      {"a manifest that is a folder",
       [](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         // This makes a folder called manifest.json. The name exists, so the cause is an
         // unreadable catalogue and not a missing one.
         fs::create_directories(dir / "odd" / "manifest.json");
         options.contentLocation = (dir / "odd").string();
       },
       Kind::ContentUnreadable, "cannot be read"},
      {"a damaged manifest",
       [](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         // The text stops inside the open array, so the file can be read but not parsed.
         WriteText(dir / "damaged" / "manifest.json", "{\"formatVersion\": 1, \"assets\": [");
         options.contentLocation = (dir / "damaged").string();
       },
       Kind::ContentUnreadable, "is damaged"},
      {"a data folder under a file",
       [&](const fs::path& dir, Tavol_Utils::AppOptions& options) {
         goodCatalogue(dir, options);
         WriteText(dir / "plain", "x");
         // A regular file stands where a parent folder is needed, so creating the folder fails
         // whatever the user's rights are. Unlike the read-only test below, this case also holds
         // when run as root.
         options.dataFolder = dir / "plain" / "data";
       },
       Kind::DataFolderNotWritable, "cannot create the data folder"},
  };
  for (const CheckCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets its own folder, so nothing that one of them leaves behind can change the
    // result of the next.
    testsupport::TempDir dir;
    Tavol_Utils::AppOptions options;
    options.dataFolder = dir / "data";
    // Runs after the default data folder is set, because a case may replace it.
    test.prepare(dir.path(), options);
    std::shared_ptr<const engine::AssetManifestFile> manifest;
    const auto problem = Tavol_Utils::CheckStart(options, &manifest);
    // Fatal, because the lines below read through both optionals once a problem is there.
    ASSERT_EQ(problem.has_value(), test.expected.has_value()) << (problem ? problem->reason : "");
    // A local catalogue that opens comes with its manifest as read.
    EXPECT_EQ(manifest != nullptr, !problem && !Tavol_Utils::IsRemoteCatalogue(options.contentLocation));
    // The cases that are meant to start end here; there is no kind or reason to compare.
    if (!problem) continue;
    EXPECT_EQ(problem->kind, *test.expected);
    EXPECT_NE(problem->reason.find(test.reasonPart), std::string::npos) << problem->reason;
  }
}

// A manifest reached through a symbolic link out of the catalogue's folder is refused as the catalogue
// refuses it; a catalogue folder reached through a link starts.
TEST(StartChecksTest, AManifestLinkedFromOutsideItsFolderIsRefused) {
  testsupport::TempDir dir;
  WriteOneLogoCatalogue(dir / "catalogue");
  fs::create_directory_symlink(dir / "catalogue", dir / "linked");
  fs::create_directories(dir / "elsewhere");
  // Here the folder is real and only the manifest is a link: elsewhere/manifest.json resolves to
  // catalogue/manifest.json, which is not under elsewhere. With `linked` the whole folder is the
  // link, so its manifest still lies inside the folder it resolves to.
  fs::create_symlink(dir / "catalogue" / "manifest.json", dir / "elsewhere" / "manifest.json");
  Tavol_Utils::AppOptions options;
  options.dataFolder = dir / "data";
  options.contentLocation = (dir / "linked").string();
  EXPECT_FALSE(Tavol_Utils::CheckStart(options).has_value());
  options.contentLocation = (dir / "elsewhere").string();
  const auto problem = Tavol_Utils::CheckStart(options);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, Tavol_Utils::StartProblem::Kind::ContentUnreadable);
  EXPECT_NE(problem->reason.find("leads outside its folder"), std::string::npos) << problem->reason;
}

TEST(StartChecksTest, AReadOnlyDataFolderIsFoundAndLeftClean) {
  testsupport::TempDir dir;
  const std::string content = WriteOneLogoCatalogue(dir / "catalogue");
  Tavol_Utils::AppOptions options;
  options.contentLocation = content;
  options.dataFolder = dir / "data";
  fs::create_directories(options.dataFolder);
  // Shows first that the catalogue and the folder are good, so the problem found later can only
  // come from the change of mode.
  EXPECT_FALSE(Tavol_Utils::CheckStart(options).has_value());
  EXPECT_TRUE(fs::is_empty(options.dataFolder));  // the write probe is removed again
  // Replaces the whole mode: the folder can still be listed and entered, but no file can be made
  // in it. Root would pass over this, so the check runs under WithoutFileOverride.
  fs::permissions(options.dataFolder, fs::perms::owner_read | fs::perms::owner_exec);
  // Declared outside the block so that the result outlives the dropped right and can be judged
  // after the mode is restored.
  std::optional<Tavol_Utils::StartProblem> problem;
  {
    testsupport::WithoutFileOverride asAnyUser;
    if (!asAnyUser.holds()) {
      // GTEST_SKIP returns from the test at once, so the mode has to be put back before it.
      fs::permissions(options.dataFolder, fs::perms::owner_all);
      GTEST_SKIP() << "running as root without the right to drop the file override";
    }
    problem = Tavol_Utils::CheckStart(options);
  }
  // Restored ahead of the assertions, since a fatal one would leave the test with the folder still
  // read-only.
  fs::permissions(options.dataFolder, fs::perms::owner_all);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, Kind::DataFolderNotWritable);
  EXPECT_EQ(problem->reason, "the data folder " + options.dataFolder.string() + " cannot be written");
}

// One run at a time owns the data folder: a second start check on it finds it in use, names the holder,
// writes nothing there, and passes once the first lets go; a check that already holds the lock keeps it.
TEST(StartChecksTest, TheDataFolderIsOwnedByOneRunAtATime) {
  testsupport::TempDir dir;
  Tavol_Utils::AppOptions options;
  options.contentLocation = WriteOneLogoCatalogue(dir / "catalogue");
  options.dataFolder = dir / "data";
  // An empty slot that CheckStart fills with the lock when the start may go on; whoever owns the
  // slot then owns the data folder.
  std::optional<engine::FileLock> first;
  ASSERT_FALSE(Tavol_Utils::CheckStart(options, nullptr, &first).has_value());
  ASSERT_TRUE(first && first->held());
  const engine::FileLock* kept = &*first;
  // The slot already holds the lock. Trying to take it afresh would meet the run's own lock, just
  // as `second` does below although it is in the same process.
  EXPECT_FALSE(Tavol_Utils::CheckStart(options, nullptr, &first).has_value());  // a retry of the holder
  EXPECT_EQ(&*first, kept);
  EXPECT_TRUE(first->held());

  std::optional<engine::FileLock> second;
  engine::LogCapture log;
  const std::optional<Tavol_Utils::StartProblem> problem = Tavol_Utils::CheckStart(options, nullptr, &second);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, Kind::DataFolderInUse);
  EXPECT_EQ(problem->where, options.dataFolder.string());
  // Both checks run in this test's process, so the holder named in the reason is this very
  // process.
  EXPECT_EQ(problem->reason, "the data folder " + options.dataFolder.string() +
                                 " is in use by another copy of the game (process " +
                                 std::to_string(::getpid()) + ")");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "La carpeta de datos ya la usa otra copia del juego"));
  // A refused check leaves the slot empty, so a caller can tell from the slot alone that it does
  // not own the folder.
  EXPECT_FALSE(second.has_value());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(options.dataFolder)) {
    names.push_back(entry.path().filename().string());
  }
  // The lock file made for `first` is the one entry: the refused check left no probe or other file
  // in a folder it does not own.
  EXPECT_EQ(names, std::vector<std::string>{Tavol_Utils::kDataFolderLockFile});

  // Destroying the lock lets the folder go, and the same slot that was refused above can now take
  // it.
  first.reset();
  EXPECT_FALSE(Tavol_Utils::CheckStart(options, nullptr, &second).has_value());
  EXPECT_TRUE(second && second->held());
}

// The copies the game carries for a start without its catalogue say what the catalogue's table says.
TEST(StartChecksTest, TheBuiltInTextsAreTheCataloguesTexts) {
  std::string text;
  // The path is relative, so the test has to run from the folder that holds assets.
  ASSERT_TRUE(engine::ReadWholeFile("assets/texts/translations.json", text));
  // With exceptions turned off, damaged JSON gives a discarded value instead of a throw, and the
  // is_object check then fails the test.
  const nlohmann::json source = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(source.is_object());
  const auto& table = Tavol_Language::BuiltInTranslations().listTranslations;
  // An empty table would let the loop pass without comparing anything.
  ASSERT_FALSE(table.empty());
  // Goes through the built-in table, so a text found only in the catalogue's source is not
  // compared; a built-in text that is missing from the source fails.
  for (const Tavol_Language::LocalizedText& entry : table) {
    const std::string name = Tavol_Language::LocalizedTextName(entry.idLocalizedText);
    SCOPED_TRACE(name);
    // Reading a missing key with [] from a const json is undefined, so the name has to be there
    // before its translations are looked up.
    ASSERT_TRUE(source["texts"].contains(name));
    // A language left out of a built-in text would otherwise go unnoticed, as the loop below
    // compares just those that are present.
    ASSERT_EQ(entry.translations.size(), 3u);
    for (const Tavol_Language::TextWithTranslation& translation : entry.translations) {
      // A language missing from the source reads as an empty string, so it shows up as a
      // difference from the built-in text and not as an exception.
      EXPECT_EQ(
          source["texts"][name].value(std::string(Tavol_Language::LanguageName(translation.language)), ""),
          translation.translatedText);
    }
  }
}

// The managers and the platform in Utils are shared by the whole process, so they are cleared on
// both sides of each test. A test's world is local to its body and is already destroyed when
// TearDown runs.
class StartProblemScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Turns off the console output only; the tests still read the log through LogCapture.
    engine::Log::SetConsoleEnabled(false);
    Tavol_Utils::ForgetManagersForTests();
  }
  void TearDown() override {
    Tavol_Utils::Utils::SetPlatform(nullptr);
    Tavol_Utils::ForgetManagersForTests();
  }
  std::string TextAt(engine::World& world, const std::string& path) {
    engine::GameObject* object = world.FindPath(path);
    const engine::Text* text = object != nullptr ? object->GetComponent<engine::Text>() : nullptr;
    return text != nullptr ? text->text() : "<none>";
  }
};

TEST_F(StartProblemScreenTest, TheRetryGoesOnToTheStartOnceTheCatalogueIsThere) {
  testsupport::TempDir dir;
  // Shared with the scene registered below: the screen's retry updates the same `problem` that
  // this test reads afterwards.
  auto state = std::make_shared<Tavol_Utils::StartProblemState>();
  state->options.dataFolder = dir / "data";
  state->options.contentLocation = (dir / "catalogue").string();
  state->options.serverUrl = "http://127.0.0.1:9/";
  state->options.headless = true;
  state->problem = Tavol_Utils::CheckStart(state->options);
  ASSERT_TRUE(state->problem.has_value());
  {
    engine::World world(engine::WorldOptions{dir / "data"});
    // Registers the scenes that a successful retry moves on to. The first scene it returns is
    // ignored, because the problem scene is loaded in its place.
    Tavol_Utils::RegisterApplication(world, state->options);
    Tavol_Utils::RegisterStartProblemScene(world, state);
    world.LoadScene(Tavol_Utils::kSceneStartProblem);
    world.RunFor(0.5);
    const std::string panel = std::string(Tavol_Utils::kSceneStartProblem) + "/SafeArea/Panel/";
    EXPECT_EQ(TextAt(world, panel + "TxtTitle"), "No se puede empezar");
    EXPECT_EQ(
        TextAt(world, panel + "TxtDescription"),
        "No se encuentran los contenidos del juego. Comprueba que están instalados y pulsa Reintentar.");
    EXPECT_EQ(TextAt(world, panel + "TxtWhere"), state->options.contentLocation);
    EXPECT_EQ(TextAt(world, panel + "BtnRetry/TxtRetry"), "Reintentar");

    auto* screen = world.FindObjectOfType<Tavol_Utils::StartProblem_SC>();
    // The pointer is used while the problem scene stays loaded; after the last retry the scene
    // changes and it is not touched again.
    ASSERT_NE(screen, nullptr);
    // A retry with the cause still there stays, and says so in the log; a damaged manifest changes the words.
    WriteText(dir / "catalogue" / "manifest.json", "not json");
    // Begins after the first check, so "is damaged" can only come from the retry, and the count at
    // the end covers all of the start that follows.
    engine::LogCapture log;
    screen->ClickRetry();
    world.RunFor(0.5);
    EXPECT_EQ(world.activeSceneName(), Tavol_Utils::kSceneStartProblem);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is damaged"));
    EXPECT_EQ(TextAt(world, panel + "TxtDescription"),
              "Los contenidos del juego están dañados o no se pueden leer. Vuelve a instalarlos y pulsa "
              "Reintentar.");

    // Clears the damaged manifest away, so the new catalogue starts from an empty place.
    fs::remove_all(dir / "catalogue");
    WriteOneLogoCatalogue(dir / "catalogue");
    screen->ClickRetry();
    // A local catalogue is checked within the click itself, so the problem is gone before another
    // frame runs. A catalogue on a server takes longer, as the last test shows.
    EXPECT_FALSE(state->problem.has_value());
    world.RunFor(8.0);
    EXPECT_EQ(world.activeSceneName(), "Home");
    // The managers came up once, after the successful retry, and the failed retry before it did
    // not start them.
    EXPECT_EQ(log.CountExact("StorageManager cargado."), 1);
  }
}

// Started while another run holds the data folder: the screen says so, a retry while it is still held
// stays, and the retry after it let go takes the folder and goes on to the start.
TEST_F(StartProblemScreenTest, AFolderInUseIsShownAndTheRetryStartsOnceItIsFree) {
  testsupport::TempDir dir;
  auto state = std::make_shared<Tavol_Utils::StartProblemState>();
  state->options.dataFolder = dir / "data";
  state->options.contentLocation = WriteOneLogoCatalogue(dir / "catalogue");
  state->options.serverUrl = "http://127.0.0.1:9/";
  state->options.headless = true;
  // No check has run yet to create the data folder, and the lock file needs it to exist.
  fs::create_directories(dir / "data");
  // Plays the other run. The optional allows the lock to be let go halfway through the test with
  // reset.
  std::optional<engine::FileLock> other(std::in_place, dir / "data" / Tavol_Utils::kDataFolderLockFile);
  ASSERT_TRUE(other->held());
  // The lock slot belongs to the shared state, so the retry made by the screen can fill it later.
  state->problem = Tavol_Utils::CheckStart(state->options, nullptr, &state->dataFolderLock);
  ASSERT_TRUE(state->problem.has_value());
  EXPECT_EQ(state->problem->kind, Kind::DataFolderInUse);
  {
    engine::World world(engine::WorldOptions{dir / "data"});
    Tavol_Utils::RegisterApplication(world, state->options);
    Tavol_Utils::RegisterStartProblemScene(world, state);
    world.LoadScene(Tavol_Utils::kSceneStartProblem);
    world.RunFor(0.5);
    const std::string panel = std::string(Tavol_Utils::kSceneStartProblem) + "/SafeArea/Panel/";
    const std::string inUse =
        "Ya hay otra copia del juego abierta con la misma carpeta de datos. Ciérrala y pulsa Reintentar.";
    EXPECT_EQ(TextAt(world, panel + "TxtDescription"), inUse);
    EXPECT_EQ(TextAt(world, panel + "TxtWhere"), state->options.dataFolder.string());
    auto* screen = world.FindObjectOfType<Tavol_Utils::StartProblem_SC>();
    ASSERT_NE(screen, nullptr);
    // The other lock is still held, so this retry must be refused and the words must stay as they
    // were.
    screen->ClickRetry();
    world.RunFor(0.5);
    EXPECT_EQ(world.activeSceneName(), Tavol_Utils::kSceneStartProblem);
    EXPECT_EQ(TextAt(world, panel + "TxtDescription"), inUse);
    // A run that does not own the folder must not have opened its database there.
    EXPECT_FALSE(fs::exists(dir / "data" / "database.db"));

    other.reset();
    screen->ClickRetry();
    EXPECT_FALSE(state->problem.has_value());
    // The lock now lives in the state and not in the screen, so it outlasts the change of scene.
    ASSERT_TRUE(state->dataFolderLock && state->dataFolderLock->held());
    world.RunFor(8.0);
    EXPECT_EQ(world.activeSceneName(), "Home");
    // Held for the rest of the run.
    EXPECT_EQ(engine::FileLock(dir / "data" / Tavol_Utils::kDataFolderLockFile).state(),
              engine::FileLock::State::Busy);
  }
}

// The start screen's catalogue opens with the manifest the start check read: the file is parsed once.
TEST_F(StartProblemScreenTest, TheStartScreensCatalogueOpensWithTheManifestTheCheckRead) {
  testsupport::TempDir dir;
  const std::string content = WriteOneLogoCatalogue(dir / "catalogue");
  Tavol_Utils::AppOptions options;
  options.dataFolder = dir / "data";
  options.contentLocation = content;
  options.serverUrl = "http://127.0.0.1:9/";
  options.headless = true;
  // The manifest goes back into the same options that are handed to RegisterApplication below,
  // which is how it reaches the start screen's catalogue.
  ASSERT_FALSE(Tavol_Utils::CheckStart(options, &options.checkedManifest).has_value());
  ASSERT_NE(options.checkedManifest, nullptr);
  engine::World world(engine::WorldOptions{dir / "data"});
  Tavol_Utils::RegisterApplication(world, options);
  world.LoadScene("Start");
  // One frame is enough for the catalogue to be ready, as no file is left to fetch or parse.
  world.RunFrames(1);
  const Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance();
  ASSERT_TRUE(assets != nullptr && assets->Catalogue() != nullptr);
  EXPECT_EQ(assets->Catalogue()->state(), engine::AssetCatalogue::State::Ready);
  // Compares addresses, not contents: a second parse would give an equal manifest at another
  // address and fail here.
  EXPECT_EQ(assets->Catalogue()->manifest(), options.checkedManifest->manifest.get());
}

TEST_F(StartProblemScreenTest, TheScreenSpeaksTheChosenLanguage) {
  testsupport::TempDir dir;
  auto state = std::make_shared<Tavol_Utils::StartProblemState>();
  state->options.dataFolder = dir / "data";
  state->options.contentLocation = (dir / "nowhere").string();
  state->options.language = Tavol_Language::Language::Val;
  state->problem = Tavol_Utils::CheckStart(state->options);
  engine::World world(engine::WorldOptions{dir / "data"});
  // RegisterApplication is not called and there is no catalogue, so the screen has to find its
  // words and its language from the state and the texts built into the game.
  Tavol_Utils::RegisterStartProblemScene(world, state);
  world.LoadScene(Tavol_Utils::kSceneStartProblem);
  world.RunFor(0.2);
  EXPECT_EQ(TextAt(world, std::string(Tavol_Utils::kSceneStartProblem) + "/SafeArea/Panel/TxtTitle"),
            "No es pot començar");
  EXPECT_EQ(TextAt(world, std::string(Tavol_Utils::kSceneStartProblem) + "/SafeArea/Panel/BtnRetry/TxtRetry"),
            "Tornar a provar");
}

// A catalogue on a server is opened before the start: a server that has no catalogue gives the problem
// screen, and the retry once it answers goes on to the start and home.
TEST_F(StartProblemScreenTest, ACatalogueOnAServerIsOpenedFirstAndTheRetryStartsOnceItAnswers) {
  testsupport::TempDir dir;
  // Written to a local folder only as the source of what the server will send; the game is given
  // just the address.
  testsupport::TestCatalogue catalogue(dir / "source");
  catalogue.AddSprite("ui/logo", {"PRELOAD"});
  catalogue.Write();
  testsupport::TestHttpServer server;  // 404 for every path at first
  auto state = std::make_shared<Tavol_Utils::StartProblemState>();
  state->options.dataFolder = dir / "data";
  state->options.contentLocation = server.BaseUrl() + "cat";
  state->options.serverUrl = "http://127.0.0.1:9/";
  state->options.headless = true;
  // The check finds nothing wrong with a remote address, so the screen below is loaded with no
  // problem in the state and has to probe the server itself.
  ASSERT_FALSE(Tavol_Utils::CheckStart(state->options).has_value());
  ASSERT_TRUE(Tavol_Utils::IsRemoteCatalogue(state->options.contentLocation));
  {
    engine::World world(engine::WorldOptions{dir / "data"});
    Tavol_Utils::RegisterApplication(world, state->options);
    Tavol_Utils::RegisterStartProblemScene(world, state);
    world.LoadScene(Tavol_Utils::kSceneStartProblem);
    world.RunFrames(2);
    auto* screen = world.FindObjectOfType<Tavol_Utils::StartProblem_SC>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->probing());
    // The request goes to a real local server, so the test waits for the answer and not for a
    // fixed stretch of game time.
    ASSERT_TRUE(testsupport::StepUntilAnswered(world, nullptr, [screen] { return !screen->probing(); }));
    ASSERT_TRUE(state->problem.has_value());
    // The 404 counts as unreachable and not as missing, which is the kind for a local folder, so
    // the words speak of the connection.
    EXPECT_EQ(state->problem->kind, Kind::ContentUnreachable);
    EXPECT_EQ(TextAt(world, std::string(Tavol_Utils::kSceneStartProblem) + "/SafeArea/Panel/TxtDescription"),
              "No se pueden descargar los contenidos del juego. Comprueba la conexión a internet y pulsa "
              "Reintentar.");

    // The manifest and the picture are both in place before the retry, so the start that follows
    // finds all it asks for.
    server.SetRoute("GET", "/cat/manifest.json",
                    testsupport::TestHttpResponse::Json(catalogue.ManifestText()));
    std::string logo;
    ASSERT_TRUE(engine::ReadWholeFile(catalogue.FileOf("ui/logo"), logo));
    // The file's path inside the catalogue is kept behind /cat/, so source/a/b is served as
    // /cat/a/b, next to the manifest.
    server.SetRoute("GET", "/cat/" + fs::relative(catalogue.FileOf("ui/logo"), catalogue.folder()).string(),
                    testsupport::TestHttpResponse::Text(logo));
    screen->ClickRetry();
    // Until it has opened, the catalogue still counts as what stops the start.
    EXPECT_TRUE(state->problem.has_value());
    // Stops at the start scene first, so that the cleared problem is seen there and not only after
    // home is reached.
    ASSERT_TRUE(
        testsupport::StepUntilAnswered(world, nullptr, [&] { return world.activeSceneName() == "Start"; }));
    EXPECT_FALSE(state->problem.has_value());
    EXPECT_TRUE(testsupport::StepUntilAnswered(
        world, nullptr, [&] { return world.activeSceneName() == "Home"; }, 30));
  }
}

}  // namespace
