// The child's screens on the built catalogue, drawn by the software renderer every frame: the change from
// home to the slot selection (until the first page's buttons are built with their icons in and drawn), with
// an empty asset cache (cold) and again in the same run (warm); and a page change on the slot selection
// with 22 and 200 extra units (frames and CPU per frame while the scroll animates, against idle frames of
// the same screen, the ratio printed), each also with the renderer asking every object's ancestors for its
// clip and alpha as it used to (`_lookups`), interleaved, with the ratios.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/account/HomeScene.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/SlotSelectionScene.h"
#include "app/slots/SlotSelection_SC.h"
#include "app/slots/TouchPad.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/CanvasGroup.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path BuiltCatalogue() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "catalogue";
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A software renderer drawing every frame into a 1280 x 800 picture.
struct Offscreen {
  Offscreen() {
    SDL_Init(0);
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888));
    renderer = SDL_CreateSoftwareRenderer(surface.get());
    ui = std::make_unique<engine::UiRenderer>(renderer);
  }
  ~Offscreen() {
    ui.reset();
    SDL_DestroyRenderer(renderer);
  }
  engine::SurfacePtr surface;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<engine::UiRenderer> ui;
};

// The managers the two screens use, the scene manager with its cover, and the catalogue at `location`.
struct ScreensWorld {
  explicit ScreensWorld(const std::filesystem::path& dir, const std::filesystem::path& location)
      : world(engine::WorldOptions{dir / "data"}) {
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
    {
      engine::World::BuildScope scope(world);
      engine::GameObject& managers = world.CreateObject("Managers");
      world.DontDestroyOnLoad(managers);
      managers.AddComponent<Tavol_Utils::AppManager>();
      managers.AddComponent<Tavol_Language::LanguageManager>();
      engine::GameObject& loaderObject = world.CreateObject("SceneLoadManager");
      auto& loader = loaderObject.AddComponent<Tavol_Utils::SceneLoadManager>();
      loader._canvasGroup = &Tavol_Utils::SceneLoadManager::CreateCover(world, loaderObject);
      world.DontDestroyOnLoad(loaderObject);
    }
    engine::AssetCatalogue::Options options;
    options.location = location.string();
    options.cacheFolder = dir / "cache";
    catalogue = &world.services().Emplace<engine::AssetCatalogue>(world, options);
    Tavol_Content::RegisterContentDefinitions(*catalogue);
    Tavol_Utils::InterfaceArt::Provide(world, [this] { return catalogue; });
    while (catalogue->state() == engine::AssetCatalogue::State::Opening) world.Step();
    Tavol_Home::RegisterHomeScene(world);
    Tavol_SlotSelection::RegisterSlotSelectionScene(world);
    screen =
        &world.services().Emplace<engine::Screen>(engine::CanvasScalerSettings{}, engine::Vector2{1280, 800});
  }
  // One frame, drawn.
  void Frame() {
    world.Step();
    target.ui->DrawIfChanged(world, screen->layout());
  }
  ~ScreensWorld() {
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
  }
  bool StepUntil(const std::function<bool()>& done, double seconds = 60) {
    const double limit = world.clock().time() + seconds;
    while (!done() && world.clock().time() < limit) Frame();
    return done();
  }
  // From the tap on a course of the home screen until the slot screen's buttons are built and loaded.
  bool HomeToSlots(double& ms, double& frames) {
    world.LoadScene("Home");
    StepUntil([] { return false; }, 1.0);
    Tavol_Utils::AppManager::Instance()->SetCurso(Tavol_Content::Curso::Primero);
    const auto start = Clock::now();
    const std::uint64_t startFrame = world.clock().frameCount();
    // The scene change itself, without its fixed waits (the cover's 0.2 s fade in virtual time).
    world.LoadScene("SlotSelection");
    const bool done = StepUntil([this] {
      const auto* slots = world.FindObjectOfType<Tavol_SlotSelection::SlotSelection_SC>();
      return slots != nullptr && !slots->listSlotControllers.empty() &&
             std::all_of(slots->listSlotControllers.begin(), slots->listSlotControllers.end(),
                         [](const auto& slot) { return slot.get() != nullptr && slot.get()->IsLoaded(); });
    });
    ms = Ms(start);
    frames = static_cast<double>(world.clock().frameCount() - startFrame);
    return done;
  }

  Offscreen target;
  engine::World world;
  engine::AssetCatalogue* catalogue = nullptr;
  engine::Screen* screen = nullptr;
};

void BM_HomeToSlotSelection(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  for (auto _ : state) {
    testsupport::TempDir dir;
    ScreensWorld screens(dir.path(), BuiltCatalogue());
    double coldMs = 0, coldFrames = 0, warmMs = 0, warmFrames = 0;
    if (!screens.HomeToSlots(coldMs, coldFrames) || !screens.HomeToSlots(warmMs, warmFrames)) {
      state.SkipWithError("the slot selection never came up");
      break;
    }
    state.counters["cold_ms"] = coldMs;
    state.counters["cold_frames"] = coldFrames;
    state.counters["warm_ms"] = warmMs;
    state.counters["warm_frames"] = warmFrames;
    state.counters["cold_over_warm"] = warmMs > 0 ? coldMs / warmMs : 0;
  }
}
BENCHMARK(BM_HomeToSlotSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SlotPageChange(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  for (auto _ : state) {
    testsupport::TempDir dir;
    const auto catalogue =
        testsupport::CopyCatalogueWithExtraSlots(BuiltCatalogue(), dir / "catalogue", "curso_pri",
                                                 "slot_pri_ort_01", static_cast<int>(state.range(0)));
    ScreensWorld screens(dir.path(), catalogue);
    double ms = 0, frames = 0;
    if (!screens.HomeToSlots(ms, frames)) {
      state.SkipWithError("the slot selection never came up");
      break;
    }
    auto* screen = screens.world.FindObjectOfType<Tavol_SlotSelection::SlotSelection_SC>();
    screens.StepUntil([screen] { return screen->ready(); });
    auto* pad = screens.world.FindObjectOfType<Tavol_SlotSelection::TouchPad>();
    // Idle frames of the same screen, in blocks, the two ways of walking the tree interleaved.
    constexpr int kIdleBlocks = 6;
    constexpr int kIdleFrames = 30;
    double idleMs[2] = {0, 0};
    for (int block = 0; block < 2 * kIdleBlocks; ++block) {
      const int side = block % 2;
      screens.target.ui->SetAncestorLookups(side == 1);
      const auto start = Clock::now();
      for (int i = 0; i < kIdleFrames; ++i) screens.Frame();
      idleMs[side] += Ms(start);
    }
    // Page changes there and back, each frame of the scroll counted, the two ways interleaved.
    int scrollFrames[2] = {0, 0};
    double scrollMs[2] = {0, 0};
    for (int change = 0; change < 20; ++change) {
      const int side = (change / 2) % 2;
      screens.target.ui->SetAncestorLookups(side == 1);
      if (change % 2 == 0) {
        pad->ClickNext();
      } else {
        pad->ClickPrevious();
      }
      const auto start = Clock::now();
      while (pad->Scrolling()) {
        screens.Frame();
        ++scrollFrames[side];
      }
      scrollMs[side] += Ms(start);
      screens.world.RunFor(0.1);
    }
    screens.target.ui->SetAncestorLookups(false);
    const double idle = idleMs[0] / (kIdleBlocks * kIdleFrames);
    const double idleLookups = idleMs[1] / (kIdleBlocks * kIdleFrames);
    const double scroll = scrollFrames[0] > 0 ? scrollMs[0] / scrollFrames[0] : 0;
    const double scrollLookups = scrollFrames[1] > 0 ? scrollMs[1] / scrollFrames[1] : 0;
    state.counters["pages"] = static_cast<double>(pad->PageCount());
    state.counters["frames_per_change"] = scrollFrames[0] / 10.0;
    state.counters["scroll_ms_per_frame"] = scroll;
    state.counters["idle_ms_per_frame"] = idle;
    state.counters["scroll_over_idle"] = idle > 0 ? scroll / idle : 0;
    state.counters["idle_ms_per_frame_lookups"] = idleLookups;
    state.counters["scroll_ms_per_frame_lookups"] = scrollLookups;
    state.counters["idle_lookups_over_now"] = idle > 0 ? idleLookups / idle : 0;
    state.counters["scroll_lookups_over_now"] = scroll > 0 ? scrollLookups / scroll : 0;
  }
}
BENCHMARK(BM_SlotPageChange)->Arg(22)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
