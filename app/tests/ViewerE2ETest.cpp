// End-to-end runs of the exercise viewer: the application as the executable builds it (start screen,
// managers, the built catalogue), headless on virtual time, driven by the scripts in tests/e2e/viewer
// through real taps on the screen's objects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "app/AppRegistration.h"
#include "app/content/AssetsManager.h"
#include "app/content/DefaultUserAsset.h"
#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SoundsManager.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotManager.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/ViewerScriptCommands.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/render/Screen.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/UiRenderer.h"
#include "tests/support/TempDir.h"

namespace {

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("TAVOL_SOURCE_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// The catalogue the content pipeline built beside this test binary (build folder/catalogue).
std::filesystem::path BuiltCatalogue() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "catalogue";
}

// The default players of the built catalogue. The start-up sequence does not hand them to the storage
// manager yet, so the run gives them to it before it wakes (a fresh database then has its players).
Tavol_Storage::DefaultUser_SO CatalogueDefaultUsers() {
  std::string manifestText;
  if (!engine::ReadWholeFile(BuiltCatalogue() / "manifest.json", manifestText)) return {};
  const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
  for (const nlohmann::json& asset : manifest.value("assets", nlohmann::json::array())) {
    if (asset.value("type", "") != "DefaultUser_SO") continue;
    std::string text;
    if (!engine::ReadWholeFile(BuiltCatalogue() / asset.value("file", ""), text)) return {};
    auto parsed = Tavol_Content::DefaultUserAsset::FromJson(nlohmann::json::parse(text, nullptr, false));
    return parsed != nullptr ? parsed->value : Tavol_Storage::DefaultUser_SO{};
  }
  return {};
}

struct RunResult {
  int exitCode = -1;
  std::filesystem::path shots;
};

// Each run builds its own managers; the single-instance records of an earlier run in this process go.
void ForgetManagers() { Tavol_Utils::ForgetManagersForTests(); }

// Called after every frame of a run (with the world as the frame left it).
using FrameCheck = std::function<void(engine::Application&)>;

struct RunSettings {
  int width = 1280;
  int height = 800;
  FrameCheck eachFrame;
};

RunResult RunScript(const std::string& name, const testsupport::TempDir& dir,
                    const RunSettings& settings = {}) {
  ForgetManagers();
  engine::WorldOptions worldOptions;
  worldOptions.dataFolder = dir / "data";
  worldOptions.randomSeed = 20240601;  // the same card order on every run
  engine::World world(worldOptions);
  world.platform().SetRecordUrlsOnly(true);
  engine::RuntimeOptions runtime;
  runtime.headless = true;
  runtime.time = engine::TimeMode::Fast;
  runtime.script = SourceDir() / "tests/e2e/viewer" / name;
  runtime.screenshotsFolder = dir / "shots";
  runtime.width = settings.width;
  runtime.height = settings.height;
  std::filesystem::create_directories(runtime.screenshotsFolder);
  engine::Application application(world, runtime);
  Tavol_Visores::RegisterViewerScriptCommands(application.script());
  std::string error;
  if (!application.Start(error)) {
    ADD_FAILURE() << error;
    return {};
  }
  Tavol_Utils::AppOptions options;
  options.dataFolder = dir / "data";
  options.contentLocation = BuiltCatalogue().string();
  options.headless = true;
  const std::string first = Tavol_Utils::RegisterApplication(world, options);
  Tavol_Visores::RegisterViewer(world, nullptr);
  // Screens the viewer leads to that other parts of the program build; a plain stand-in when absent.
  for (const char* scene : {"SlotSelection", "Costume"}) {
    if (!world.HasScene(scene)) {
      world.RegisterScene(scene, [scene](engine::World& w) { w.CreateObject(scene); });
    }
  }
  const Tavol_Storage::DefaultUser_SO defaults = CatalogueDefaultUsers();
  world.AddFrameHook(engine::FramePhase::PreUpdate, [&world, defaults] {
    for (auto* storage : world.FindObjectsOfType<Tavol_Storage::StorageManager>(true)) {
      if (storage->defaultUserInfo.listDefaultUsers.empty()) storage->defaultUserInfo = defaults;
    }
  });
  world.LoadScene(first);
  RunResult result;
  if (settings.eachFrame) {
    // The run loop's frames on virtual time, one at a time.
    while (!application.quitRequested()) {
      application.Frame(engine::kDefaultFrameTime);
      settings.eachFrame(application);
    }
    result.exitCode = application.exitCode();
  } else {
    result.exitCode = application.Run();
  }
  ForgetManagers();
  result.shots = runtime.screenshotsFolder;
  if (const char* keep = std::getenv("TAVOL_KEEP_SHOTS")) {
    std::error_code ec;
    std::filesystem::create_directories(keep, ec);
    for (const auto& file : std::filesystem::directory_iterator(result.shots, ec)) {
      std::filesystem::copy_file(file.path(), std::filesystem::path(keep) / file.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  return result;
}

class ViewerE2ETest : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewerE2ETest, ScriptRunsToTheEnd) {
  if (!std::filesystem::exists(BuiltCatalogue() / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << BuiltCatalogue();
  }
  testsupport::TempDir dir;
  const RunResult result = RunScript(GetParam(), dir);
  EXPECT_EQ(result.exitCode, 0) << "the script failed (see the log above)";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ViewerE2ETest,
                         ::testing::Values("play_to_prize.script", "game_over.script", "resume.script",
                                           "left_handed.script", "card_kinds.script"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (c == '_') c = 'X';
                           }
                           return name;
                         });

// Draws every frame of a run whole on a renderer of its own and compares it, pixel for pixel, with what
// the application's renderer left on its frame (redrawing only what changed).
class FullRedrawComparison {
 public:
  void operator()(engine::Application& app) {
    engine::UiRenderer* shown = app.renderer();
    const auto* screen = app.world().services().Find<engine::Screen>();
    if (shown == nullptr || screen == nullptr) return;
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(shown->sdl(), &w, &h);
    if (!surface_ || surface_->w != w || surface_->h != h) {
      full_.reset();
      sdl_.reset();
      surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
      ASSERT_TRUE(surface_);
      sdl_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
      ASSERT_TRUE(sdl_);
      SDL_SetRenderDrawBlendMode(sdl_.get(), SDL_BLENDMODE_BLEND);
      full_ = std::make_unique<engine::UiRenderer>(sdl_.get());
    }
    ++frames_;
    if (shown->stats().partial) ++partial_;
    shot_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    ASSERT_EQ(SDL_RenderReadPixels(shown->sdl(), nullptr, SDL_PIXELFORMAT_ARGB8888, shot_.data(), w * 4), 0);
    full_->SetClearColor(shown->clearColor());
    full_->Draw(app.world(), screen->layout());
    const auto* expected = static_cast<const std::uint32_t*>(surface_->pixels);
    const int stride = surface_->pitch / 4;
    for (int y = 0; y < h && failures_.size() < 5; ++y) {
      for (int x = 0; x < w; ++x) {
        if (shot_[static_cast<std::size_t>(y * w + x)] != expected[y * stride + x]) {
          std::ostringstream out;
          out << "frame " << frames_ << (shown->stats().partial ? " (partial)" : " (whole)") << ": pixel ("
              << x << ", " << y << ") is " << std::hex << shot_[static_cast<std::size_t>(y * w + x)]
              << ", a full redraw gives " << expected[y * stride + x];
          failures_.push_back(out.str());
          break;
        }
      }
    }
  }

  int frames() const { return frames_; }
  int partialFrames() const { return partial_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  };
  engine::SurfacePtr surface_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> sdl_;
  std::unique_ptr<engine::UiRenderer> full_;
  std::vector<std::uint32_t> shot_;
  int frames_ = 0;
  int partial_ = 0;
  std::vector<std::string> failures_;
};

// The start screen with its pulsing mascot and changing status, the way into a slot (scene changes),
// cards with pulsing buttons, a wrong answer's panel coming and going, and a right answer's star: every
// frame the application redraws in part must equal a full redraw of it.
TEST(ViewerRedrawE2ETest, EveryFrameEqualsAFullRedraw) {
  if (!std::filesystem::exists(BuiltCatalogue() / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << BuiltCatalogue();
  }
  testsupport::TempDir dir;
  auto comparison = std::make_shared<FullRedrawComparison>();
  RunSettings settings;
  settings.width = 640;
  settings.height = 400;
  settings.eachFrame = [comparison](engine::Application& app) { (*comparison)(app); };
  const RunResult result = RunScript("redraw.script", dir, settings);
  EXPECT_EQ(result.exitCode, 0) << "the script failed (see the log above)";
  for (const std::string& failure : comparison->failures()) ADD_FAILURE() << failure;
  std::cout << comparison->partialFrames() << " of " << comparison->frames() << " frames redrawn in part\n";
  EXPECT_GT(comparison->frames(), 300);
  // Most frames change a little: they must have been redrawn in part for the comparison to mean anything.
  EXPECT_GT(comparison->partialFrames(), comparison->frames() / 4)
      << comparison->partialFrames() << " of " << comparison->frames() << " frames redrawn in part";
}

}  // namespace
