/*
 * Runs the start screen from its first frame to the opening of the home screen, on virtual time.
 * Start-up waits a second, activates the managers one by one as each reports ready, preloads
 * assets if a catalogue is set, synchronises if the status asks for it, then shows the last text
 * and loads Home. Doubles stand in for the managers, the catalogue and the synchronisation, and
 * record when they were activated or asked. Build wires them together, and the tests compare those
 * times with the log and with the texts sampled at each render.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/Start_SC.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/CanvasGroup.h"

namespace {

using engine::GameObject;
using engine::World;
using Tavol_Language::Language;
using Tavol_Language::LanguageManager;
using Tavol_Language::LocalizedText;
using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::AppManager;
using Tavol_Utils::SceneLoadManager;
using Tavol_Utils::Start_SC;

// One frame of virtual time. Tolerances of kDt / 2 therefore demand the exact frame, while 2 * kDt
// allows for rounding up to whole frames.
constexpr double kDt = 1.0 / 60.0;

// Records every log line with the virtual time at which it was written.
class TimedLog : public engine::LogSink {
 public:
  // The sink is registered for exactly its own lifetime and reads the world's clock on each line,
  // so a TimedLog must be destroyed before its world.
  explicit TimedLog(const World& world) : w_(world) { engine::Log::AddSink(this); }
  ~TimedLog() override { engine::Log::RemoveSink(this); }
  void Write(const engine::LogEntry& entry) override { lines.push_back({w_.clock().time(), entry.text}); }
  // Time of the first line equal to the text; -1 when none.
  double TimeOf(const std::string& text) const {
    for (const auto& [time, line] : lines) {
      if (line == text) return time;
    }
    return -1;
  }
  // Keeps the order and the repeats of the log, so comparing the result with the wanted list
  // proves that each line came once and in that order.
  std::vector<std::string> Matching(const std::vector<std::string>& wanted) const {
    std::vector<std::string> found;
    for (const auto& entry : lines) {
      for (const std::string& w : wanted) {
        if (entry.second == w) found.push_back(w);
      }
    }
    return found;
  }
  std::vector<std::pair<double, std::string>> lines;

 private:
  const World& w_;
};

// A manager of the start-up chain: becomes ready `framesToInit` frames after its object is activated and
// counts how often start-up asked whether it was ready.
class ManagerDouble : public engine::Behaviour {
 public:
  int framesToInit = 0;
  bool ready = false;
  int probes = 0;
  double activatedAt = -1;
  double readyAt = -1;

  // Handed to the start screen as its readiness test, so the counter shows how many frames it
  // spent waiting.
  bool Probe() {
    ++probes;
    return ready;
  }

 protected:
  // Runs when start-up activates the object, not when Build creates it. With framesToInit at 0 the
  // manager is ready within that same frame.
  void Awake() override {
    activatedAt = world().clock().time();
    if (framesToInit == 0) MarkReady();
  }
  void Update() override {
    // Once ready, the short circuit stops the countdown. Starting from 3, the updates leave 2, 1
    // and 0, so the third one marks it ready.
    if (!ready && --framesToInit <= 0) MarkReady();
  }

 private:
  void MarkReady() {
    ready = true;
    readyAt = world().clock().time();
  }
};

// A download whose progress follows from the virtual clock alone: it starts when it is constructed
// and ends after the given seconds. Zero bytes means that there is nothing to fetch and it is done
// at once.
class FakeDownload : public Tavol_Utils::IPreloadDownload {
 public:
  FakeDownload(const World& world, std::int64_t bytes, double seconds, int& releases)
      : w_(world), bytes_(bytes), seconds_(seconds), start_(world.clock().time()), releases_(releases) {}
  std::int64_t TotalBytes() const override { return bytes_; }
  float PercentComplete() const override {
    // Returning here also avoids the division below, since the empty downloads in these tests are
    // given 0 seconds.
    if (bytes_ == 0) return 1.0f;
    // With 1.2 s in all, 0.6 s after the start gives 0.5. Later readings are capped at 1.
    const double fraction = (w_.clock().time() - start_) / seconds_;
    return static_cast<float>(fraction > 1 ? 1 : fraction);
  }
  bool IsDone() const override { return bytes_ == 0 || w_.clock().time() - start_ >= seconds_; }
  void Release() override { ++releases_; }

 private:
  const World& w_;
  std::int64_t bytes_;
  double seconds_;
  double start_;
  // Refers to the counter inside the catalogue, so that the count can be read after the download
  // is gone. The catalogue has to outlive its downloads.
  int& releases_;
};

// Records which label was asked for and when, and hands out downloads that all share the same size
// and duration.
class FakeCatalogue : public Tavol_Utils::IPreloadCatalogue {
 public:
  FakeCatalogue(const World& world, std::int64_t bytes, double seconds)
      : w_(world), bytes_(bytes), seconds_(seconds) {}
  std::unique_ptr<Tavol_Utils::IPreloadDownload> DownloadDependencies(std::string_view label) override {
    labels.emplace_back(label);
    askedAt = w_.clock().time();
    return std::make_unique<FakeDownload>(w_, bytes_, seconds_, releases);
  }
  std::vector<std::string> labels;
  double askedAt = -1;
  int releases = 0;

 private:
  const World& w_;
  std::int64_t bytes_;
  double seconds_;
};

// The synchronisation manager as the start screen sees it: a status, Synchronize, and two events.
struct SynchroDouble {
  int status = 0;
  int synchronizeCalls = 0;
  engine::Event<> eventOnStartDownloadFromServer;
  engine::Event<> eventOnCompletedDownloadFromServer;
};

// The texts have no dots, while the tests expect "Arrancando..." and the like, so the dots are
// added by the start screen and not by the table.
void AddTexts(LanguageManager& language) {
  const std::pair<LocalizedTextsDefinitions, const char*> texts[] = {
      {LocalizedTextsDefinitions::VARIOS_ARRANCANDO, "Arrancando"},
      {LocalizedTextsDefinitions::VARIOS_DESCARGANDO, "Descargando"},
      {LocalizedTextsDefinitions::VARIOS_SINCRONIZANDO, "Sincronizando"},
      {LocalizedTextsDefinitions::VARIOS_EMPEZAMOS, "Empezamos"}};
  for (const auto& [id, text] : texts) {
    language.listTranslations.push_back(LocalizedText{id, {{Language::Esp, text}}});
  }
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    ResetSingletons();
  }
  void TearDown() override { ResetSingletons(); }
  // The managers keep static instances that would otherwise carry over between worlds, so they are
  // cleared both before and after each test.
  static void ResetSingletons() {
    AppManager::ResetForTests();
    SceneLoadManager::ResetForTests();
    LanguageManager::ResetForTests();
  }

  // Builds the start screen as its scene would: managers, doubles, the screen controller and its wiring.
  void Build(std::shared_ptr<FakeCatalogue> catalogue = nullptr) {
    World::BuildScope scope(*world_);
    appObject_ = &world_->CreateObject("AppManager");
    appObject_->AddComponent<AppManager>();
    GameObject& loaderObject = SceneLoadManager::Create(*world_).gameObject();
    GameObject& languageObject = world_->CreateObject("LanguageManager");
    AddTexts(languageObject.AddComponent<LanguageManager>());

    for (ManagerDouble** slot : {&storage_, &user_, &robot_, &synchroManager_}) {
      GameObject& object = world_->CreateObject("Manager");
      // The object is made inactive before it gets its component, which holds Awake back until
      // start-up activates it. Otherwise activatedAt would be the time of Build.
      object.SetActive(false);
      *slot = &object.AddComponent<ManagerDouble>();
    }
    // Two managers take several frames and the other two stay at 0, so both the waiting and the
    // immediate path of the chain are covered.
    storage_->framesToInit = 3;
    user_->framesToInit = 5;

    GameObject& screen = world_->CreateObject("Start");
    progress_ = &world_->CreateObject("DownloadProgress", &screen);
    progress_->SetActive(false);
    start_ = &screen.AddComponent<Start_SC>();
    start_->appManager = {appObject_, [] { return AppManager::IsInitialized(); }};
    auto slotFor = [](ManagerDouble* manager) {
      // The manager pointer is captured by value, because the slot outlives this call and the
      // lambda's parameter.
      return Start_SC::ManagerSlot{&manager->gameObject(), [manager] { return manager->Probe(); }};
    };
    start_->storageManager = slotFor(storage_);
    start_->userManager = slotFor(user_);
    start_->robotManager = slotFor(robot_);
    start_->synchroManager = slotFor(synchroManager_);
    start_->sceneLoadManagerObject = &loaderObject;
    start_->otherManagerObjects = {&languageObject};
    start_->downloadProgress = progress_;
    start_->preloadCatalogue = catalogue;
    // The status is read when start-up asks for it, not copied here.
    start_->synchroStatus = [this] { return synchro_.status; };
    start_->synchronize = [this] { ++synchro_.synchronizeCalls; };
    startConnection_ = synchro_.eventOnStartDownloadFromServer.Connect([this] {
      if (start_ != nullptr) start_->OnStartDownloadFromServer();
    });
    completedConnection_ = synchro_.eventOnCompletedDownloadFromServer.Connect([this] {
      if (start_ != nullptr) start_->OnFinnishedDownloadFromServer();
    });
    // The status texts as the status line showed them, in order, without repeats.
    world_->AddFrameHook(engine::FramePhase::Render, [this] {
      // Loading Home destroys the start screen but leaves start_ as it was, so the scene name has
      // to be tested before the pointer is used.
      if (start_ == nullptr || world_->activeSceneName() == "Home") return;
      if (progress_ && progress_->activeSelf()) progressShown_ = true;
      const std::string& text = start_->statusText();
      // Texts are sampled once per frame at render, so one that is replaced within the same frame
      // is not recorded.
      if (statuses_.empty() || statuses_.back() != text) statuses_.push_back(text);
    });
  }

  // Declared first and so destroyed last, after the connections and the recorded texts that its
  // hooks use.
  std::unique_ptr<World> world_ = std::make_unique<World>();
  GameObject* appObject_ = nullptr;
  engine::WeakRef<GameObject> progress_;
  bool progressShown_ = false;
  ManagerDouble* storage_ = nullptr;
  ManagerDouble* user_ = nullptr;
  ManagerDouble* robot_ = nullptr;
  ManagerDouble* synchroManager_ = nullptr;
  Start_SC* start_ = nullptr;
  SynchroDouble synchro_;
  // Declared after synchro_, so the connections are dropped before the events they belong to.
  engine::EventConnection startConnection_;
  engine::EventConnection completedConnection_;
  std::vector<std::string> statuses_;
};

TEST_F(StartupTest, ManagersComeUpOneAfterAnotherAfterTheFirstSecond) {
  Build();
  TimedLog log(*world_);
  world_->Step(kDt);  // Start runs: the start-up task begins
  const double started = world_->clock().time();
  EXPECT_EQ(start_->statusText(), "Arrancando...");
  EXPECT_FALSE(storage_->gameObject().activeSelf());

  world_->RunFor(10.0, kDt);

  const std::vector<std::string> loaded = {"AppManager cargado.", "StorageManager cargado.",
                                           "UserManager cargado.", "RobotManager cargado.",
                                           "SynchroManager cargado."};
  EXPECT_EQ(log.Matching(loaded), loaded);
  // The first wait is 1 s; the AppManager is already ready then, so its line comes in that very frame.
  EXPECT_NEAR(log.TimeOf("AppManager cargado."), started + 1.0, kDt / 2);
  // Each manager is activated only once the previous one is ready, in the same frame.
  EXPECT_NEAR(storage_->activatedAt, log.TimeOf("AppManager cargado."), 1e-9);
  EXPECT_NEAR(user_->activatedAt, storage_->readyAt, 1e-9);
  EXPECT_NEAR(robot_->activatedAt, user_->readyAt, 1e-9);
  EXPECT_NEAR(synchroManager_->activatedAt, robot_->readyAt, 1e-9);
  // Readiness is tested once per frame while waiting: storage needed 3 frames, so 1 + 3 tests.
  EXPECT_EQ(storage_->probes, 4);
  // The same count with 5 frames gives 1 + 5 tests. The robot manager is ready in its Awake, so
  // its first test already succeeds.
  EXPECT_EQ(user_->probes, 6);
  EXPECT_EQ(robot_->probes, 1);
  EXPECT_NEAR(log.TimeOf("StorageManager cargado."), storage_->readyAt, 1e-9);
}

TEST_F(StartupTest, StartUpHoldsForeverOnAManagerThatNeverGetsReady) {
  Build();
  // Over a thousand million frames, against about 1800 in the 30 s run below, so the manager
  // cannot become ready during the test.
  storage_->framesToInit = 1 << 30;
  engine::LogCapture log;
  world_->RunFor(30.0, kDt);
  EXPECT_EQ(log.CountExact("AppManager cargado."), 1);
  EXPECT_EQ(log.CountExact("StorageManager cargado."), 0);
  EXPECT_FALSE(user_->gameObject().activeSelf());
  EXPECT_EQ(start_->statusText(), "Arrancando...");
}

TEST_F(StartupTest, WithNothingToDownloadOrSynchroniseHomeOpensAfterOneAndAHalfSeconds) {
  auto catalogue = std::make_shared<FakeCatalogue>(*world_, 0, 0);
  Build(catalogue);
  world_->RegisterScene("Home", [](World& w) { w.CreateObject("HomeScreen"); });
  TimedLog log(*world_);
  std::vector<double> loads;
  // The connection is kept in a variable so that the handler stays attached for the whole run.
  auto loaded = world_->sceneLoaded.Connect([&](const std::string& name) {
    if (name == "Home") loads.push_back(world_->clock().time());
  });

  world_->RunFor(10.0, kDt);

  // The preload is asked for once, and its download is released even though it had nothing to
  // fetch.
  ASSERT_EQ(catalogue->labels, std::vector<std::string>{"PRELOAD"});
  EXPECT_NEAR(catalogue->askedAt, log.TimeOf("SynchroManager cargado."), 1e-9);
  EXPECT_EQ(catalogue->releases, 1);
  EXPECT_FALSE(progressShown_);
  EXPECT_EQ(statuses_, (std::vector<std::string>{"Arrancando...", "Empezamos..."}));
  EXPECT_EQ(synchro_.synchronizeCalls, 0);
  ASSERT_EQ(loads.size(), 1u);
  // 1.5 s of "Empezamos", then the 0.2 s fade in of the cover before the load.
  EXPECT_NEAR(loads[0], catalogue->askedAt + 1.5 + 0.2, 2 * kDt);
  EXPECT_EQ(world_->activeSceneName(), "Home");
  // The managers survived the change of scene; the start screen did not.
  EXPECT_TRUE(AppManager::IsInitialized());
  EXPECT_NE(world_->Find("AppManager"), nullptr);
  EXPECT_EQ(world_->Find("Start"), nullptr);
  EXPECT_EQ(SceneLoadManager::Instance()->backScene, "");
}

TEST_F(StartupTest, PreloadWaitsForTheAssetManagerThatOwnsTheCatalogue) {
  auto catalogue = std::make_shared<FakeCatalogue>(*world_, 0, 0);
  Build(catalogue);
  bool assetsReady = false;
  int probes = 0;
  // The lambda refers to locals of this test, so the world must not be stepped after the test body
  // ends.
  start_->assetsManagerReady = [&assetsReady, &probes] {
    ++probes;
    return assetsReady;
  };
  TimedLog log(*world_);
  world_->RunFor(5.0, kDt);
  // Every manager of the chain is up, but the preload is not asked for while the asset manager is not.
  EXPECT_GE(log.TimeOf("SynchroManager cargado."), 0.0);
  EXPECT_TRUE(catalogue->labels.empty());
  EXPECT_GT(probes, 1);
  assetsReady = true;
  const double readyAt = world_->clock().time();
  world_->RunFor(0.5, kDt);
  ASSERT_EQ(catalogue->labels, std::vector<std::string>{"PRELOAD"});
  // The flag is set between two frames, so the next frame is the first that can see it. The
  // half-frame tolerance rules out a slower poll.
  EXPECT_NEAR(catalogue->askedAt, readyAt + kDt, kDt / 2);
}

TEST_F(StartupTest, WithoutAHomeSceneTheLastStepMeetsTheUnknownSceneError) {
  Build();
  engine::LogCapture log;
  world_->RunFor(10.0, kDt);
  EXPECT_EQ(log.CountExact("[SceneManager] ERROR: No existe la escena 'Home'; se mantiene la escena actual."),
            1);
  // The failed load keeps the current scene, so the start screen still exists and its text can be
  // read here.
  EXPECT_EQ(start_->statusText(), "Empezamos...");
}

TEST_F(StartupTest, PendingPreloadShowsTheBarAndFollowsTheDownload) {
  auto catalogue = std::make_shared<FakeCatalogue>(*world_, 5000, 1.2);
  Build(catalogue);
  std::vector<std::pair<double, float>> fills;
  world_->AddFrameHook(engine::FramePhase::Render, [&] {
    if (start_ == nullptr || world_->activeSceneName() == "Home") return;
    // Only changes are stored, so each entry marks the frame in which the fill moved.
    if (fills.empty() || fills.back().second != start_->fill())
      fills.emplace_back(world_->clock().time(), start_->fill());
  });
  TimedLog log(*world_);
  world_->RunFor(10.0, kDt);

  EXPECT_TRUE(progressShown_);
  EXPECT_EQ(statuses_, (std::vector<std::string>{"Arrancando...", "Descargando...", "Empezamos..."}));
  EXPECT_EQ(catalogue->releases, 1);
  // The fill is read when the download starts and then every 0.5 s; the wait ends in the frame the download
  // does (1.2 s), not at the next reading.
  ASSERT_GE(fills.size(), 3u);
  EXPECT_FLOAT_EQ(fills.back().second, 1.0f);
  const double asked = catalogue->askedAt;
  std::vector<double> updateTimes;
  for (const auto& [time, fill] : fills) {
    // Drops the value the bar had before the download was requested, and makes the remaining times
    // relative to that request.
    if (time >= asked) updateTimes.push_back(time - asked);
  }
  // The reading at the start adds no entry because the fraction is still 0. The later ones are
  // about 0.42, 0.83 and 1.
  ASSERT_EQ(updateTimes.size(), 3u);  // 0.5 s and 1.0 s readings, then done at 1.2 s
  EXPECT_NEAR(updateTimes[0], 0.5, 2 * kDt);
  EXPECT_NEAR(updateTimes[1], 1.0, 2 * kDt);
  EXPECT_NEAR(updateTimes[2], 1.2, 2 * kDt);
  // "Empezamos" only once the download is over.
  EXPECT_GE(log.TimeOf("[SceneManager] ERROR: No existe la escena 'Home'; se mantiene la escena actual."),
            asked + 1.2 + 1.5);
}

TEST_F(StartupTest, SynchronisesOnlyForAvailableOrSynching) {
  struct Case {
    int status;
    bool synchronises;
  };
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Start_SC::IsSynchroNeeded(c.status), c.synchronises) << c.status;
  }
  for (const Case& c : cases) {
    // One full start-up per status, each in a world of its own.
    SCOPED_TRACE(c.status);
    // Cleared before the old world goes, so that no hook or event handler can reach a screen that
    // is being destroyed.
    start_ = nullptr;
    world_ = std::make_unique<World>();
    // The new world is in place and the old one gone by now, so this clears what the old managers
    // left before Build creates new ones.
    StartupTest::ResetSingletons();
    statuses_.clear();
    synchro_.status = c.status;
    synchro_.synchronizeCalls = 0;
    Build();
    engine::LogCapture log;
    // Without synchronisation the load is tried after roughly 2.9 s: 1 s, 8 frames of waiting, 1.5
    // s and the 0.2 s fade. Six seconds leave ample room.
    world_->RunFor(6.0, kDt);
    EXPECT_EQ(synchro_.synchronizeCalls, c.synchronises ? 1 : 0);
    const int homeErrors =
        log.CountExact("[SceneManager] ERROR: No existe la escena 'Home'; se mantiene la escena actual.");
    // When synchronisation is needed, start-up stops after requesting it and waits for the
    // completion event. No event is raised here, so Home is not attempted.
    EXPECT_EQ(homeErrors, c.synchronises ? 0 : 1);
  }
}

TEST_F(StartupTest, SynchronisationEventsDriveTheStatusAndTheWayHome) {
  synchro_.status = 1;
  Build();
  world_->RegisterScene("Home", [](World& w) { w.CreateObject("HomeScreen"); });
  TimedLog log(*world_);
  world_->RunFor(6.0, kDt);
  ASSERT_EQ(synchro_.synchronizeCalls, 1);
  EXPECT_NE(world_->activeSceneName(), "Home");

  synchro_.eventOnStartDownloadFromServer.Invoke();
  // The text is checked without stepping the world, so the handler has to act inside Invoke and
  // not in the next frame.
  EXPECT_EQ(start_->statusText(), "Sincronizando...");
  EXPECT_GE(log.TimeOf("Sincronizando con server..."), 0);
  world_->RunFor(3.0, kDt);
  EXPECT_NE(world_->activeSceneName(), "Home");

  // Completion, on success or error alike, opens the home screen 1.5 s later.
  synchro_.eventOnCompletedDownloadFromServer.Invoke();
  EXPECT_GE(log.TimeOf("Sincronizacion terminada..."), 0);
  EXPECT_EQ(start_->statusText(), "Empezamos...");
  // Stops three frames before the expected 1.7 s and then runs six more, which pins the change of
  // scene to within three frames either way.
  world_->RunFor(1.5 + 0.2 - 3 * kDt, kDt);
  EXPECT_NE(world_->activeSceneName(), "Home");
  world_->RunFor(6 * kDt, kDt);
  EXPECT_EQ(world_->activeSceneName(), "Home");
  EXPECT_EQ(statuses_, (std::vector<std::string>{"Arrancando...", "Sincronizando...", "Empezamos..."}));
}

}  // namespace
