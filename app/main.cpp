// The tavol executable: reads the command line, opens the window (or the offscreen frame), registers the
// application's screens and runs the first one.

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/AppRegistration.h"
#include "app/StartChecks.h"
#include "app/StartProblemScreen.h"
#include "app/account/AccountScriptCommands.h"
#include "app/account/HomeScriptCommands.h"
#include "app/content/ContentScriptCommands.h"
#include "app/core/AppIdentity.h"
#include "app/players/PlayersScriptCommands.h"
#include "app/slots/SlotSelectionScriptCommands.h"
#include "app/viewer/ViewerScriptCommands.h"
#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/app/RuntimeOptions.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"

namespace {

// The exit status of a run that never got past what keeps the game from starting.
constexpr int kExitCannotStart = 3;

// Every run in virtual time draws its chance from this seed.
constexpr std::uint32_t kVirtualTimeRandomSeed = 20261225;

// The installed catalogue (../share/tavol/catalogue from the executable's folder, as /usr/bin/tavol finds
// /usr/share/tavol/catalogue), else the one the content pipeline builds, else a "catalogue" folder beside
// the executable.
std::string BundledCatalogue() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base;
  if (char* path = SDL_GetBasePath()) {
    base = path;
    SDL_free(path);
  }
  if (!base.empty()) {
    const fs::path installed = (base / ".." / "share" / "tavol" / "catalogue").lexically_normal();
    if (fs::is_regular_file(installed / "manifest.json", ec)) return installed.string();
  }
#ifdef TAVOL_BUNDLED_CATALOGUE_DIR
  if (fs::is_directory(TAVOL_BUNDLED_CATALOGUE_DIR, ec)) return TAVOL_BUNDLED_CATALOGUE_DIR;
#endif
  return (base.empty() ? fs::path("catalogue") : base / "catalogue").string();
}

}  // namespace

int main(int argc, char** argv) {
  Tavol_Utils::AppOptions app;
  app.dataFolder = engine::Platform::DefaultDataFolder(Tavol_Utils::kAppFolderName);
  engine::RuntimeOptions runtime;
  runtime.title = Tavol_Utils::kWindowTitle;

  engine::CommandLine cli;
  cli.AddOption("data-dir", "DIR", "database, settings and caches (default: " + app.dataFolder.string() + ")",
                [&app](const std::string& v, std::string& why) {
                  if (v.empty()) {
                    why = "empty folder";
                    return false;
                  }
                  app.dataFolder = v;
                  return true;
                });
  cli.AddOption("content", "PATH_OR_URL",
                "content catalogue: a folder, file:// or http(s):// URL (default: bundled)",
                [&app](const std::string& v, std::string&) {
                  app.contentLocation = v;
                  return true;
                });
  cli.AddOption("server-url", "URL",
                "REST server base URL, kept for the next runs; \"\" forgets it (default: the stored setting, "
                "else none)",
                [&app](const std::string& v, std::string&) {
                  app.serverUrl = v;
                  return true;
                });
  cli.AddOption("project-id", "ID",
                "REST project identifier, kept for the next runs (default: the stored setting)",
                [&app](const std::string& v, std::string&) {
                  app.projectId = v;
                  return true;
                });
  cli.AddOption("language", "Esp|Val|Eng",
                "interface language, kept for the next runs (default: the stored setting, else Esp)",
                [&app](const std::string& v, std::string& why) {
                  app.language = Tavol_Language::LanguageFromName(v);
                  if (!app.language) why = "expected Esp, Val or Eng";
                  return app.language.has_value();
                });
  engine::AddRuntimeOptions(cli, runtime);

  const std::string usage = "Usage: tavol [options]\nSpanish spelling and grammar practice for children.";
  std::string error;
  if (!cli.Parse(argc, argv, error)) {
    std::cerr << "tavol: " << error << "\n(see tavol --help)" << std::endl;
    return 2;
  }
  if (runtime.help) {
    std::cout << cli.HelpText(usage);
    return 0;
  }
  if (app.contentLocation.empty()) app.contentLocation = BundledCatalogue();
  app.headless = runtime.headless;
  // bench/app_speed.py measures against the start-up as it was.
  const char* baseline = std::getenv("TAVOL_BENCH_BASELINE");
  app.startupBaseline = baseline != nullptr && std::string_view(baseline) == "1";

  // The game cannot start without its catalogue or a data folder it can write. The reason goes to the
  // console; a headless run without a script stops there, and any other run shows it on screen with a
  // retry (the exit status still says the game never started).
  auto startState = std::make_shared<Tavol_Utils::StartProblemState>();
  startState->options = app;
  // The check reads the whole manifest; the catalogue takes it from there instead of reading it again.
  // The data folder's lock is taken there too and held by the state until the end of the run (the state
  // outlives the world, so the database is closed before the folder is let go): a second copy of the game
  // started on the same folder says so instead of building or writing the same database.
  startState->problem = Tavol_Utils::CheckStart(app, &app.checkedManifest, &startState->dataFolderLock);
  if (startState->problem) {
    std::cerr << "tavol: " << startState->problem->reason << std::endl;
    if (app.headless && runtime.script.empty()) return kExitCannotStart;
  }

  engine::WorldOptions worldOptions;
  worldOptions.dataFolder = app.dataFolder;
  // --time fast (and every test) runs in virtual time, frame for frame the same on every run.
  worldOptions.realTime = !(runtime.headless && runtime.time == engine::TimeMode::Fast);
  // Chance too (the order of a session's cards, the avatar's gestures): the same draws on every such run.
  if (!worldOptions.realTime) worldOptions.randomSeed = kVirtualTimeRandomSeed;
  engine::World world(worldOptions);
  // Links opened by the program are only recorded while a script drives it.
  if (!runtime.script.empty()) world.platform().SetRecordUrlsOnly(true);
  engine::Application application(world, runtime, Tavol_Utils::ScreenScaling());
  // The application's own script commands, known before the script is read.
  Tavol_Assets::RegisterContentScriptCommands(application.script());
  Tavol_Visores::RegisterViewerScriptCommands(application.script());
  Tavol_SlotSelection::RegisterSlotSelectionScriptCommands(application.script());
  Tavol_Home::RegisterHomeScriptCommands(application.script());
  Tavol_User::RegisterPlayersScriptCommands(application.script());
  Tavol_Home::RegisterAccountScriptCommands(application.script());
  if (!application.Start(error)) {
    std::cerr << "tavol: " << error << std::endl;
    return 2;
  }
  const std::string first = Tavol_Utils::RegisterApplication(world, app);
  if (!world.HasScene(first)) {
    std::cerr << "tavol: the application registered no first screen ('" << first << "')" << std::endl;
    return 2;
  }
  if (app.headless && runtime.script.empty()) {
    startState->onProblemFound = [&application] { application.RequestQuit(); };
  }
  Tavol_Utils::RegisterStartProblemScene(world, startState);
  // A catalogue on a server is opened by the problem screen first: the start follows once it opens.
  const bool checkFirst = startState->problem || Tavol_Utils::IsRemoteCatalogue(app.contentLocation);
  world.LoadScene(checkFirst ? Tavol_Utils::kSceneStartProblem : first);
  const int status = application.Run();
  if (status == 0 && startState->problem) {
    std::cerr << "tavol: the game did not start: " << startState->problem->reason << std::endl;
    return kExitCannotStart;
  }
  return status;
}
