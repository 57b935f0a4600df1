// The exercise viewer on the built catalogue: how long the step from one card to the next takes beyond
// its fixed waits (1.8 s pause and 0.3 s fade), with an empty asset cache (cold: the card's files are
// fetched, verified and decoded) and with the cache filled (warm), and the process's peak memory over a
// 30-card session.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/content/ContentDefinitions.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"
#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/robot/RobotManager.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichasScene.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/robot/VisorFichasRobot_SC.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"
#include "engine/app/Application.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/UiRenderer.h"
#include "engine/tween/Tween.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Tavol_Visores;

// Finds the catalogue relative to the running program: /proc/self/exe is read, two path parts are
// dropped and "catalogue" is added, so /x/build/bench/prog gives /x/build/catalogue. If the link
// cannot be read, the path is empty and the result is the relative path "catalogue", which the
// benchmarks' manifest test then looks up in the working directory.
std::filesystem::path BuiltCatalogue() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "catalogue";
}

// A clean answer through the card's own inputs.
void AnswerRight(FichaController& card, FichaViewController& view) {
  // The definition comes back through a base pointer; the controller's own type decides which
  // definition type it is cast to. A card of none of the four kinds gets no selection, only the
  // press on the check button at the end.
  const auto info = card.GetFichaInfo();
  if (auto* buttons = dynamic_cast<FichaSelectionWithButtonsController*>(&card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithButtons_SO>(info);
    for (SelectionButtonItemController* b : buttons->Buttons()) {
      if (b->GetId() == def->idItemCorrecto) b->Click();
    }
  } else if (auto* images = dynamic_cast<FichaSelectionWithImagesController*>(&card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithImages_SO>(info);
    for (SelectionImageItemController* item : images->Items()) {
      if (item->GetId() == def->idItemCorrecto) item->ClickImage();
    }
  } else if (dynamic_cast<FichaTestController*>(&card) != nullptr) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaTest_SO>(info);
    KeypadController& keypad = *view.keypadController;
    // With the numeric keypad the right answer's id is itself the number of the key, so "7"
    // presses Key(7); the id must therefore parse as an integer, or std::stoi throws. Otherwise
    // the ids are compared as text with those of the answer buttons.
    if (def->botoneraNumerica) {
      keypad.ClickKeypadButton(*keypad.Key(std::stoi(def->idRespuestaCorrecta)));
    } else {
      for (BtnAnswerController* b : keypad.AnswerButtons()) {
        if (b->Id() == def->idRespuestaCorrecta) keypad.ClickAnswerButton(*b);
      }
    }
  } else if (auto* verbs = dynamic_cast<FichaVerbFormsController*>(&card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaVerbForms_SO>(info);
    for (VerbOptionController* option : verbs->Layout()->GetVerbOptionControllers()) {
      // A verb card has several options, each with its own right button. The option's id serves as
      // the zero-based index into listaOpciones, so the ids and the list order must agree.
      const int right = def->listaOpciones[static_cast<std::size_t>(option->GetIdOption())].idBotonCorrecto;
      for (VerbButtonController* b : option->Buttons()) {
        if (b->GetButtonId() == right) b->Click();
      }
    }
  }
  // Choosing an answer does not submit it here; the check button is pressed last, once for every
  // kind of card.
  view.ClickBtnCheck();
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark for the whole process: it never
// falls, so it also contains the peak of benchmarks run earlier in the same process.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A viewer session on the built catalogue in a fresh data folder, showing its first card.
struct ViewerSession {
  ViewerSession() : world(Options(dir)) {
    // The managers are reached through static state that outlives a world, so what an earlier
    // session left is cleared before this world's managers are created.
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Storage::StorageManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
    {
      engine::World::BuildScope scope(world);
      engine::GameObject& managers = world.CreateObject("Managers");
      world.DontDestroyOnLoad(managers);
      managers.AddComponent<Tavol_Utils::AppManager>();
      managers.AddComponent<Tavol_Language::LanguageManager>();
      auto& storage = world.CreateObject("Storage", &managers).AddComponent<Tavol_Storage::StorageManager>();
      storage.defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cuerpo_claro", 1}};
      storage.defaultUserInfo.listDefaultUsers = {{1, "Lucía", "", false, {"item_cuerpo_claro"}}};
      storage.dataFolder = dir / "data";
      storage.keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    }
    engine::AssetCatalogue::Options catalogueOptions;
    catalogueOptions.location = BuiltCatalogue().string();
    // The cache lies in this session's own temporary folder, so it starts empty; that is what
    // makes the first cards cold.
    catalogueOptions.cacheFolder = dir / "cache";
    auto& catalogue = world.services().Emplace<engine::AssetCatalogue>(world, catalogueOptions);
    // The content types are registered before the world is stepped to open the catalogue. The loop
    // below ends on whatever state follows Opening.
    Tavol_Content::RegisterContentDefinitions(catalogue);
    while (catalogue.state() == engine::AssetCatalogue::State::Opening) world.Step();
    auto* app = Tavol_Utils::AppManager::Instance();
    // Slot, course and area are set before the viewer is built further down.
    app->CurrentSlotId = "slot_cua_gra_01";
    app->SetCurso(Tavol_Content::Curso::Cuarto);
    app->SetArea(Tavol_Content::Area::GRAMATICA);
    // A completed slot replays without end, so a session can run through 30 cards.
    Tavol_Storage::StorageManager::Instance()->SaveProgressForSlot(1, 1, 4, "slot_cua_gra_01", 8, 4);
    RegisterViewerScenes(world);
    // Taken after the catalogue has opened, so the first card's time covers building the viewer
    // and loading the card but not opening the catalogue.
    opened = std::chrono::steady_clock::now();
    openedFrame = world.clock().frameCount();
    viewer = &BuildVisorFichas(world, false);
    session = viewer->GetComponentInChildren<VisorFichas_SC>(true);
    view = viewer->GetComponentInChildren<FichaViewController>(true);
  }
  // The viewer is destroyed and the world stepped once more while the managers' static state is
  // still in place; only then is that state reset. The members go after this body, the world
  // before its folder.
  ~ViewerSession() {
    world.Destroy(*viewer);
    world.Step();
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Storage::StorageManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
  }
  // The raw pointers below lead into this object's own world, so a copy would point into another
  // session's.
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;

  // Static because the constructor calls it in its initialiser list, before the world exists. The
  // fixed seed keeps the random sequence the same from run to run.
  static engine::WorldOptions Options(const testsupport::TempDir& dir) {
    engine::WorldOptions options;
    options.dataFolder = dir / "data";
    options.randomSeed = 7;
    return options;
  }
  // An answered card can still be the current one while the next is awaited; the status test keeps
  // it from being taken for a new card ready to be answered.
  bool CardShown() const {
    FichaController* card = session->fichaController();
    return card != nullptr && card->IsLoaded() && card->GetStatus() != Tavol_Content::FichaStatus::Completed;
  }
  // Gives up after 60 s on the world's clock, not the wall clock. The condition is asked once more
  // at the end, so a success on the very last step still counts.
  bool StepUntil(const std::function<bool()>& done) {
    const double limit = world.clock().time() + 60;
    while (!done() && world.clock().time() < limit) world.Step();
    return done();
  }

  // Declaration order matters: the world is built from a path inside dir, so dir must be
  // constructed first, and being destroyed last it outlives the world that uses it.
  testsupport::TempDir dir;
  engine::World world;
  std::chrono::steady_clock::time_point opened;
  std::uint64_t openedFrame = 0;
  engine::GameObject* viewer = nullptr;
  VisorFichas_SC* session = nullptr;
  FichaViewController* view = nullptr;
};

// One iteration is a whole session of 30 cards, so the benchmark's own time is that of the
// session; the figures per card are in the counters.
void BM_ViewerCardToCard(benchmark::State& state) {
  if (!std::filesystem::exists(BuiltCatalogue() / "manifest.json")) {
    state.SkipWithError("no built catalogue");
    return;
  }
  for (auto _ : state) {
    ViewerSession v;
    if (!v.StepUntil([&] { return v.CardShown(); })) {
      state.SkipWithError("the first card never showed");
      break;
    }
    engine::World& world = v.world;
    state.counters["first_card_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - v.opened).count();
    state.counters["first_card_frames"] = static_cast<double>(world.clock().frameCount() - v.openedFrame);
    double coldMs = 0, warmMs = 0;
    int coldCards = 0, warmCards = 0, frames = 0;
    // Card 1 is already on screen, so the loop makes 29 changes of card: 1 to 9 count as cold (9
    // changes) and 10 to 29 as warm (20 changes).
    for (int card = 1; card < 30; ++card) {
      AnswerRight(*v.session->fichaController(), *v.view);
      // Read before the world is stepped again, so that a higher count later on means the next
      // card has arrived.
      const int before = v.session->fichasShown();
      const double answeredAt = world.clock().time();
      // The fixed waits pass in virtual time; the next card's load starts when they are over.
      while (world.clock().time() <
             answeredAt + VisorFichas_SC::kDelayBeforeNextFicha + VisorFichas_SC::kFadeTime) {
        world.Step();
      }
      // The wall clock starts only here, after 1.8 + 0.3 = 2.1 s of virtual time, so the steps run
      // during the waits are not charged to the load.
      const auto start = std::chrono::steady_clock::now();
      int loadFrames = 0;
      // The cap on steps keeps a card that never arrives from hanging the program; the check with
      // StepUntil below then reports it.
      while (v.session->fichasShown() == before && loadFrames < 3600) {
        world.Step();
        ++loadFrames;
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      frames += loadFrames;
      // The first ten cards of the slot come from an empty cache.
      if (card < 10) {
        coldMs += ms;
        ++coldCards;
      } else {
        warmMs += ms;
        ++warmCards;
      }
      // The count of cards shown is not enough to go on: the next answer needs a card that is
      // loaded and not yet completed.
      if (!v.StepUntil([&] { return v.CardShown(); })) {
        state.SkipWithError("a card never showed");
        break;
      }
    }
    state.counters["cold_ms_per_card"] = coldMs / coldCards;
    state.counters["warm_ms_per_card"] = warmMs / warmCards;
    // 29 is the number of card changes in the loop above, cold and warm together.
    state.counters["load_frames_per_card"] = static_cast<double>(frames) / 29;
    state.counters["peak_rss_mb"] = static_cast<double>(PeakRssKb()) / 1024.0;
  }
}
BENCHMARK(BM_ViewerCardToCard)->Iterations(1)->Unit(benchmark::kMillisecond);

// An offscreen frame with the software renderer, as the headless program draws.
struct Offscreen {
  // The software renderer draws straight into the surface, so the surface is made first and has to
  // outlive the renderer.
  Offscreen(int width, int height) {
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    renderer = SDL_CreateSoftwareRenderer(surface.get());
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    ui = std::make_unique<engine::UiRenderer>(renderer);
  }
  // Torn down from the user to the used: the UiRenderer first, because its textures belong to the
  // SDL renderer, then the renderer, and the surface last as a member, after this body.
  ~Offscreen() {
    ui.reset();
    SDL_DestroyRenderer(renderer);
  }
  // The renderer is a raw owning pointer; a copy would destroy it twice.
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;
  engine::SurfacePtr surface;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<engine::UiRenderer> ui;
};

// One animated frame of a card at 1280x800 (the help button pulsing as the program pulses buttons, a star
// flying across the card): the world's step and the draw, redrawing only what changed against the whole
// frame, and against the whole frame drawn as before (SDL stretching each copy), all on the same session in
// one run. Times are per frame (CPU time of the drawing thread); the ratios and each side's share of a 60 Hz
// frame are printed.
void BM_ViewerAnimatedFrame(benchmark::State& state) {
  if (!std::filesystem::exists(BuiltCatalogue() / "manifest.json")) {
    state.SkipWithError("no built catalogue");
    return;
  }
  // Starts no SDL subsystem: drawing with a software renderer on a surface needs no video driver
  // or window.
  SDL_Init(0);
  constexpr int kWidth = 1280;
  constexpr int kHeight = 800;
  ViewerSession v;
  engine::World& world = v.world;
  if (!v.StepUntil([&] { return v.CardShown(); })) {
    state.SkipWithError("the first card never showed");
    return;
  }
  // The layout uses the scaling of the scene's own canvas, as the application does, for a fixed
  // 1280x800 window size. The empty settings serve as the fallback when no root has a canvas.
  engine::Screen& screen = world.services().Emplace<engine::Screen>(
      engine::Application::ScalerForScene(world, {}), engine::Vector2{static_cast<float>(kWidth), kHeight});
  engine::GameObject* star = world.Find("AnimatedStar");
  engine::GameObject* button = world.Find("BtnHelp");
  if (star == nullptr || button == nullptr) {
    state.SkipWithError("no star or help button in the viewer");
    return;
  }
  // An object shows only if all its ancestors are active too, so the whole chain up to the root is
  // switched on.
  for (engine::GameObject* o = star; o != nullptr; o = o->parent()) o->SetActive(true);
  star->rect().anchoredPosition = {200, 300};
  // Both animations loop without end, so there is something to redraw throughout the measurement;
  // DrawIfChanged may skip a frame in which nothing changed.
  world.tweens().AnchoredPosition(*star, {900, 500}, 1.3f).SetLoops(-1, engine::LoopType::PingPong);
  world.tweens().Scale(*button, {1.05f, 1.05f, 1}, 0.5f).SetLoops(-1, engine::LoopType::PingPong);
  // Each mode has its own surface and renderer, so that what one has drawn does not count as
  // already drawn for another. The third keeps the default redraw mode.
  Offscreen before(kWidth, kHeight);
  Offscreen whole(kWidth, kHeight);
  Offscreen partial(kWidth, kHeight);
  before.ui->SetRedrawMode(engine::UiRenderer::RedrawMode::WholeStretchingEachCopy);
  whole.ui->SetRedrawMode(engine::UiRenderer::RedrawMode::Whole);
  double beforeSeconds = 0, wholeSeconds = 0, partialSeconds = 0;
  std::int64_t frames = 0, pixels = 0;
  // The thread's CPU time: on a busy machine, wall time also counts the waits for a core.
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  // Steps the world and draws it on one target, so all three results include the cost of a step.
  // The world moves three steps per round, and each target therefore meets the changes of three
  // steps since its last draw.
  auto timed = [&](Offscreen& target) {
    const double start = cpuSeconds();
    world.Step();
    target.ui->DrawIfChanged(world, screen.layout());
    return cpuSeconds() - start;
  };
  // Five rounds with their times thrown away, so that the work of the first draws stays out of the
  // averages.
  for (int i = 0; i < 5; ++i) {
    timed(before);
    timed(whole);
    timed(partial);
  }
  for (auto _ : state) {
    beforeSeconds += timed(before);
    wholeSeconds += timed(whole);
    partialSeconds += timed(partial);
    pixels += partial.ui->stats().pixelsRedrawn;
    ++frames;
  }
  if (frames == 0) return;
  const double beforeMs = 1000 * beforeSeconds / static_cast<double>(frames);
  const double wholeMs = 1000 * wholeSeconds / static_cast<double>(frames);
  const double partialMs = 1000 * partialSeconds / static_cast<double>(frames);
  state.counters["whole_stretching_each_copy_ms"] = beforeMs;
  state.counters["whole_ms"] = wholeMs;
  state.counters["partial_ms"] = partialMs;
  // A 60 Hz frame lasts 1000 / 60 ms, so the share in percent is ms * 60 / 1000 * 100, which is ms
  // * 60 / 10: a frame of 5 ms takes 30 percent.
  state.counters["whole_percent_of_60Hz"] = wholeMs * 60 / 10;
  state.counters["partial_percent_of_60Hz"] = partialMs * 60 / 10;
  state.counters["ratio_whole_to_partial"] = wholeMs / partialMs;
  state.counters["ratio_stretching_each_copy_to_partial"] = beforeMs / partialMs;
  // These two flags show whether the animated objects were really active; without them the ratios
  // would describe a card with less movement.
  state.counters["button_shown"] = button->activeInHierarchy() ? 1 : 0;
  state.counters["star_shown"] = star->activeInHierarchy() ? 1 : 0;
  // Average part of the frame that was redrawn, from 0 to 1: 102,400 pixels per frame out of 1280
  // * 800 = 1,024,000 gives 0.1.
  state.counters["partial_share_of_pixels"] =
      static_cast<double>(pixels) / static_cast<double>(frames) / (kWidth * kHeight);
}
BENCHMARK(BM_ViewerAnimatedFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The robot's training on the built catalogue: from opening the viewer in robot mode to its first card on
// screen, less the pool's fixed 1 s wait, with an empty asset cache (cold: every card of the session and
// its pictures and narrations fetched, verified and decoded before the first) and again in the same world
// (warm). K is the application's session size, 20 cards.
void BM_RobotSessionFirstCard(benchmark::State& state) {
  if (!std::filesystem::exists(BuiltCatalogue() / "manifest.json")) {
    state.SkipWithError("no built catalogue");
    return;
  }
  for (auto _ : state) {
    testsupport::TempDir dir;
    engine::WorldOptions options;
    options.dataFolder = dir / "data";
    options.randomSeed = 7;
    engine::World world(options);
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Storage::StorageManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
    Tavol_Robot::RobotManager::ResetForTests();
    engine::AssetCatalogue::Options catalogueOptions;
    catalogueOptions.location = BuiltCatalogue().string();
    catalogueOptions.cacheFolder = dir / "cache";
    // Created before the managers, because the robot manager below is given a pointer to it.
    auto& catalogue = world.services().Emplace<engine::AssetCatalogue>(world, catalogueOptions);
    Tavol_Content::RegisterContentDefinitions(catalogue);
    while (catalogue.state() == engine::AssetCatalogue::State::Opening) world.Step();
    {
      engine::World::BuildScope scope(world);
      engine::GameObject& managers = world.CreateObject("Managers");
      world.DontDestroyOnLoad(managers);
      managers.AddComponent<Tavol_Utils::AppManager>();
      managers.AddComponent<Tavol_Language::LanguageManager>();
      auto& storage = world.CreateObject("Storage", &managers).AddComponent<Tavol_Storage::StorageManager>();
      storage.defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cuerpo_claro", 1}};
      storage.defaultUserInfo.listDefaultUsers = {{1, "Lucía", "", false, {"item_cuerpo_claro"}}};
      storage.dataFolder = dir / "data";
      storage.keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
      auto& robot = world.CreateObject("Robot", &managers).AddComponent<Tavol_Robot::RobotManager>();
      robot.numExercisesForSession = 20;
      robot.catalogue = &catalogue;
    }
    while (!Tavol_Robot::RobotManager::IsInitialized()) world.Step();
    // The mode is set before the viewer is built, and both runs below use it.
    Tavol_Utils::AppManager::Instance()->Mode = Tavol_Utils::AppMode::Robot;
    RegisterViewerScenes(world);
    // Both runs share one world, catalogue and cache folder, so the second finds what the first
    // has fetched. The name of the run becomes the prefix of its counters.
    for (const char* run : {"cold", "warm"}) {
      const auto opened = std::chrono::steady_clock::now();
      const double openedAt = world.clock().time();
      const std::uint64_t openedFrame = world.clock().frameCount();
      engine::GameObject& viewer = BuildVisorFichas(world, false);
      auto* session = viewer.GetComponentInChildren<Tavol_Robot::VisorFichasRobot_SC>(true);
      while (session->fichasShown() == 0 && world.clock().time() < openedAt + 60) world.Step();
      if (session->fichasShown() == 0) {
        state.SkipWithError("the first card never showed");
        break;
      }
      const double wallMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened).count();
      // Time on the world's clock less the fixed wait of 1 s: a first card at 1.25 s gives 250 ms.
      // The wall time above has nothing subtracted, as the wait passes in steps and not in sleep.
      const double beyondWaitMs = (world.clock().time() - openedAt - 1.0) * 1000.0;
      state.counters[std::string(run) + "_wall_ms"] = wallMs;
      state.counters[std::string(run) + "_virtual_ms_beyond_1s"] = beyondWaitMs;
      state.counters[std::string(run) + "_frames"] =
          static_cast<double>(world.clock().frameCount() - openedFrame);
      // The first viewer is removed and the world stepped before the next one is built, so the
      // warm run does not share the world with the cold run's viewer.
      world.Destroy(viewer);
      world.Step();
    }
    state.counters["peak_rss_mb"] = static_cast<double>(PeakRssKb()) / 1024.0;
  }
  // The world ended with the loop body, but the managers' static state outlives it; it is cleared
  // for whatever benchmark runs next in this process.
  Tavol_Utils::AppManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Robot::RobotManager::ResetForTests();
}
// One iteration already holds the cold and the warm run; a further one would overwrite the same
// counters.
BENCHMARK(BM_RobotSessionFirstCard)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
