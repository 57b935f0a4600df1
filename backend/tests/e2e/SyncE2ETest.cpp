// Devices and the real tavol-server program agree on the newest change of every row: a device clock that
// ran ahead and was corrected, two uploads of one row crossing in flight, and a device that played
// offline while another device of the account played online. The game's own ServerManager,
// StorageManager and SynchroManager on real SQLite files, the server on loopback (SQLite or PostgreSQL).
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/AppConnectionType.h"
#include "app/core/Utils.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/LoadBalancer.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using namespace Tavol_Server;
using Tavol_Storage::StorageManager;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

constexpr int kCourse = 1;
// The area the server files a slot under: its catalogue's, 0 for a slot it does not know.
int AreaOf(const std::string& slot) { return slot == "slot_g" ? 1 : 0; }

// The device's wall clock, shifted (it runs on from the moment it is set). On destruction the wall clock
// is back and the server's date the game noted is forgotten.
class ShiftedClock {
 public:
  explicit ShiftedClock(std::chrono::seconds shift) { Set(shift); }
  ~ShiftedClock() {
    Utils::SetCurrentDateSource(nullptr);
    Utils::ForgetServerDate();
  }
  static void Set(std::chrono::seconds shift) {
    Utils::SetCurrentDateSource(nullptr);
    const DateTime real = Utils::GetCurrentDate();
    const auto started = std::chrono::steady_clock::now();
    Utils::SetCurrentDateSource([real, started, shift] {
      return real + shift +
             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    });
  }
};

// One device: a world with the game's server, storage and synchronisation managers on its data folder.
class Device {
 public:
  Device(const std::string& url, const std::filesystem::path& folder) {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
    engine::World::BuildScope scope(world);
    server = &world.CreateObject("ServerManager").AddComponent<ServerManager>();
    server->SetUrlAPI(url);
    server->SetProjectId("proj-1");
    server->SetTimeOut(5);
    storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
    storage->uploader = &uploader;
    storage->defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cara_a", 0}, {"item_cuerpo_a", 1}};
    storage->defaultUserInfo.listDefaultUsers = {{1, "Local", "", false, {"item_cara_a", "item_cuerpo_a"}}};
    storage->dataFolder = folder;
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol-e2e", folder / "keys", false};
    synchro = &world.CreateObject("Synchro").AddComponent<SynchroManager>();
  }
  ~Device() {
    world.Destroy(synchro->gameObject());
    world.Destroy(storage->gameObject());
    world.Destroy(server->gameObject());
    world.Step();
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
  }

  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::StepUntilAnswered(world, &server->httpClient(), done, 15);
  }
  bool Ready() {
    return RunUntil([] { return ServerManager::IsInitialized() && StorageManager::IsInitialized(); });
  }
  template <class Response>
  std::optional<Response> Call(
      const std::function<void(ServerManager&, std::function<void(const Response&)>)>& start) {
    std::optional<Response> response;
    start(*server, [&](const Response& r) { response.emplace(r); });
    EXPECT_TRUE(RunUntil([&] { return response.has_value(); }));
    return response;
  }
  bool UploadsDone() {
    const bool done = RunUntil([this] {
      return server->httpClient().Pending() == 0 &&
             storage->databaseManager().GetProgressNotUploadedToServer().empty();
    });
    EXPECT_TRUE(done) << "still marked: "
                      << storage->databaseManager().GetProgressNotUploadedToServer().size()
                      << " progress rows";
    return done;
  }
  // The start-up synchronisation, then its uploads.
  bool Synchronize() {
    synchro->Init();
    EXPECT_TRUE(synchro->IsAvailable());
    synchro->Synchronize();
    const bool ended = RunUntil([this] {
      return synchro->GetStatus() == SynchroManager::tStatusForSynchro::SYNCHRONIZED ||
             synchro->GetStatus() == SynchroManager::tStatusForSynchro::ERROR;
    });
    EXPECT_EQ(synchro->GetStatus(), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
    return ended && UploadsDone();
  }
  int Player() { return storage->GetIdForCurrentUser(); }
  void Play(const std::string& slot, int stars) {
    storage->SaveProgressForSlot(Player(), AreaOf(slot), kCourse, slot, stars, 0);
  }
  // The stars this device shows for the slot (-1 when it has none).
  int Stars(const std::string& slot) {
    const auto progress = storage->GetProgressForSlot(Player(), AreaOf(slot), kCourse, slot);
    return progress ? progress->numExercisesCompleted : -1;
  }
  // The stars the server holds for the player's slot (-1 when none).
  int ServerStars(const std::string& playerId, const std::string& slot) {
    const auto data =
        Call<ServerResponseAllUserData>([&](ServerManager& m, auto cb) { m.GetAllUserData(playerId, cb); });
    EXPECT_TRUE(data && !data->HasErrors());
    if (!data) return -1;
    for (const auto& row : data->listProgressData) {
      if (row.slotId == slot && row.curso == kCourse) return row.numExercisesCompleted;
    }
    return -1;
  }
  // Registers a family here and connects; returns the current player's server id.
  std::string Register(const std::string& email) {
    const auto reg =
        Call<ServerResponseRegister>([&](ServerManager& m, auto cb) { m.Register(email, "secreto123", cb); });
    EXPECT_TRUE(reg && !reg->HasErrors());
    if (!reg || reg->HasErrors()) return {};
    storage->OnUserRegistered(reg->userId, reg->email, reg->token, reg->dictPlayersInfo);
    storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
    return storage->GetIdUserAtServerForIdUser(Player());
  }
  // Signs in to the family and selects the player.
  void LogIn(const std::string& email, const std::string& playerId) {
    const auto login = Call<ServerResponseLoginParent>(
        [&](ServerManager& m, auto cb) { m.LoginParent(email, "secreto123", "dev-b", cb); });
    ASSERT_TRUE(login && !login->HasErrors() && login->players.has_value());
    storage->OnUserLoggedIn(login->userId, login->email, login->token, login->idCurrentPlayer,
                            *login->players);
    storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
    for (const auto& player : *login->players) {
      const auto data = Call<ServerResponseAllUserData>(
          [&](ServerManager& m, auto cb) { m.GetAllUserData(player.studentId.value_or(""), cb); });
      ASSERT_TRUE(data && !data->HasErrors());
      storage->UpdatePlayerDataAfterLogin(player.studentId.value_or(""), *data);
    }
    const int local = storage->databaseManager().GetIdUserForIdUserAtServer(playerId);
    ASSERT_NE(local, 0);
    storage->ChangeCurrentUser(local);
  }

  engine::World world;
  ServerManagerUploader uploader;
  ServerManager* server = nullptr;
  StorageManager* storage = nullptr;
  SynchroManager* synchro = nullptr;
};

class Sync : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVOL_NEED_DATABASE(database);
    Utils::ForgetServerDate();
    backendtest::WriteTestCatalogue(dir / "catalogue");
    std::vector<std::string> args = {"--port",           "0",
                                     "--data-dir",       (dir / "server").string(),
                                     "--content",        (dir / "catalogue").string(),
                                     "--create-project", "proj-1"};
    for (const auto& a : database.ServerArgs()) args.push_back(a);
    ASSERT_TRUE(process.Start(args, (dir / "server.log").string()));
  }
  void TearDown() override {
    Utils::SetCurrentDateSource(nullptr);
    Utils::ForgetServerDate();
  }
  // A loopback address where nothing listens: a device without network.
  static std::string Nowhere() { return "http://127.0.0.1:" + std::to_string(backendtest::FreePort()) + "/"; }

  testsupport::TempDir dir;
  backendtest::TestDatabase database{dir / "server"};
  backendtest::ServerProcess process;
  engine::LogCapture logs;
};

// ---------------------------------------------------------------------------------------------------
// A clock that ran ahead

struct ClockCase {
  const char* name;
  std::chrono::seconds ahead;
  bool heardFromServer;  // the game had an answer (and so the server's date) before the first play
};

class ClockAhead : public Sync, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockAhead, ProgressAfterTheCorrectionReachesTheServerAndSurvivesARestart) {
  const ClockCase c = GetParam();
  std::string playerId;
  {
    ShiftedClock clock(c.ahead);
    Device a(process.url(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    playerId = a.Register("reloj@example.org");
    ASSERT_FALSE(playerId.empty());
    if (!c.heardFromServer) Utils::ForgetServerDate();
    a.Play("slot_g", 3);
    ASSERT_TRUE(a.UploadsDone());
    // The clock is put right; the child plays on.
    ShiftedClock::Set(std::chrono::seconds(0));
    a.Play("slot_g", 5);
    ASSERT_TRUE(a.UploadsDone());
    EXPECT_EQ(a.ServerStars(playerId, "slot_g"), 5);
  }
  // The next start downloads what the server holds: the 5 stars, not the 3.
  Device again(process.url(), dir / "device-a");
  ASSERT_TRUE(again.Ready());
  ASSERT_TRUE(again.Synchronize());
  EXPECT_EQ(again.Stars("slot_g"), 5);
  EXPECT_EQ(again.ServerStars(playerId, "slot_g"), 5);
}

INSTANTIATE_TEST_SUITE_P(Shifts, ClockAhead,
                         ::testing::Values(ClockCase{"OneHourHeard", std::chrono::hours(1), true},
                                           ClockCase{"OneHourUnheard", std::chrono::hours(1), false},
                                           ClockCase{"TwoDaysHeard", std::chrono::hours(48), true},
                                           ClockCase{"TwoDaysUnheard", std::chrono::hours(48), false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A change the server refuses as older than what it holds keeps its mark; the next synchronisation then
// takes the server's newer row, and the mark goes.
TEST_F(Sync, AChangeTheServerDidNotApplyStaysMarkedUntilTheServersNewerRowIsTaken) {
  std::string playerId;
  {
    Device a(process.url(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    playerId = a.Register("viejo@example.org");
    a.Play("slot_g", 4);
    ASSERT_TRUE(a.UploadsDone());
    // The same change sent with a date older than the server's row.
    const auto answer = a.Call<ServerResponseSaveProgress>([&](ServerManager& m, auto cb) {
      m.SaveProgress(playerId, 0, 2, "slot_g", kCourse, 0, "01/02/2020 10:00:00", cb);
    });
    ASSERT_TRUE(answer && !answer->HasErrors());
    EXPECT_TRUE(answer->superseded);
    // Through the storage manager: stamped an hour behind the server, so refused, so still marked.
    ShiftedClock behind(-std::chrono::hours(1));
    Utils::ForgetServerDate();
    a.Play("slot_g", 2);
    EXPECT_TRUE(a.RunUntil([&] { return a.server->httpClient().Pending() == 0; }));
    EXPECT_EQ(a.storage->databaseManager().GetProgressNotUploadedToServer().size(), 1u);
    EXPECT_EQ(a.ServerStars(playerId, "slot_g"), 4);
  }
  Device again(process.url(), dir / "device-a");
  ASSERT_TRUE(again.Ready());
  ASSERT_TRUE(again.Synchronize());
  EXPECT_EQ(again.Stars("slot_g"), 4);
  EXPECT_TRUE(again.storage->databaseManager().GetProgressNotUploadedToServer().empty());
}

// ---------------------------------------------------------------------------------------------------
// Two uploads of one row crossing in flight

// Forwards the game's requests to the server; holds the first progress upload until released and counts
// how many progress uploads were ever at the server's door at once.
class HoldingProxy {
 public:
  explicit HoldingProxy(int serverPort) : port_(serverPort) {
    for (const char* method : {"GET", "POST"}) {
      proxy_.SetHandler(method, "/*", [this](const testsupport::RecordedRequest& r) { return Forward(r); });
    }
  }
  ~HoldingProxy() {
    Release();
    proxy_.Stop();
  }
  std::string url() const { return proxy_.BaseUrl(); }
  int ProgressSeen() {
    std::lock_guard lock(mutex_);
    return progressSeen_;
  }
  bool Holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int MostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }

 private:
  testsupport::TestHttpResponse Forward(const testsupport::RecordedRequest& r) {
    const bool progress = r.path.find("saveProgress") != std::string::npos;
    if (progress) {
      std::unique_lock lock(mutex_);
      mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
      ++progressSeen_;
      if (!heldOne_) {
        heldOne_ = true;
        holding_ = true;
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        holding_ = false;
      }
    }
    httplib::Client client("127.0.0.1", port_);
    httplib::Result result = r.method == "GET"
                                 ? client.Get(r.target)
                                 : client.Post(r.target, r.body, r.Header("Content-Type").c_str());
    if (progress) {
      std::lock_guard lock(mutex_);
      --atOnce_;
    }
    if (!result) return testsupport::TestHttpResponse::Dropped();
    testsupport::TestHttpResponse answer = testsupport::TestHttpResponse::Json(result->body, result->status);
    if (result->has_header("Date")) answer.headers.emplace_back("Date", result->get_header_value("Date"));
    return answer;
  }

  int port_;
  testsupport::TestHttpServer proxy_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool heldOne_ = false, holding_ = false, released_ = false;
  int atOnce_ = 0, mostAtOnce_ = 0, progressSeen_ = 0;
};

TEST_F(Sync, ASlotPlayedTwiceWhileTheFirstUploadIsHeldEndsWithTheNewerValue) {
  HoldingProxy proxy(process.port());
  Device a(proxy.url(), dir / "device-a");
  ASSERT_TRUE(a.Ready());
  const std::string playerId = a.Register("cruce@example.org");
  a.Play("slot_g", 3);
  ASSERT_TRUE(a.RunUntil([&] { return proxy.Holding(); }));
  a.Play("slot_g", 5);
  // Frames go by while the first answer is held (for a short real time, or until a second upload shows
  // up): the newer value waits for the answer instead of overtaking it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  a.RunUntil([&] { return proxy.ProgressSeen() > 1 || std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(proxy.ProgressSeen(), 1);
  EXPECT_TRUE(proxy.Holding());
  proxy.Release();
  ASSERT_TRUE(a.UploadsDone());
  EXPECT_EQ(proxy.MostAtOnce(), 1);
  EXPECT_EQ(a.ServerStars(playerId, "slot_g"), 5);
  EXPECT_EQ(a.Stars("slot_g"), 5);
}

// The server's side of it: of two writes of one row dated the same second, the one that would lower the
// stars loses, whichever order they arrive in; a later one always wins.
TEST_F(Sync, TheServerRefusesAnEqualDatedWriteThatWouldLowerTheStars) {
  Device a(process.url(), dir / "device-a");
  ASSERT_TRUE(a.Ready());
  const std::string playerId = a.Register("mismo@example.org");
  struct Write {
    const char* date;
    int stars;
    bool applied;
    int held;
  };
  const Write writes[] = {
      {"03/01/2026 10:00:00", 5, true, 5},   // first write of the row
      {"03/01/2026 10:00:00", 3, false, 5},  // same second, lower: refused
      {"03/01/2026 10:00:00", 5, true, 5},   // same second, same value: harmless
      {"03/01/2026 10:00:00", 6, true, 6},   // same second, higher: applied
      {"03/01/2026 09:59:59", 9, false, 6},  // a second older: refused whatever it holds
      {"03/01/2026 10:00:01", 2, true, 2},   // a second newer: applied even though lower
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(std::string(w.date) + " " + std::to_string(w.stars));
    const auto answer = a.Call<ServerResponseSaveProgress>([&](ServerManager& m, auto cb) {
      m.SaveProgress(playerId, 0, w.stars, "slot_g", kCourse, 0, w.date, cb);
    });
    ASSERT_TRUE(answer && !answer->HasErrors());
    EXPECT_EQ(answer->superseded, !w.applied);
    EXPECT_EQ(a.ServerStars(playerId, "slot_g"), w.held);
  }
}

// ---------------------------------------------------------------------------------------------------
// A device that played offline while another one played online

struct OfflineCase {
  const char* name;
  const char* onlineSlot;  // the slot the online device plays; null: it resets the player instead
  bool onlineFirst;        // the online device played before the offline one (so the offline is newer)
  int stars;               // what both devices and the server show for slot_a at the end (-1: none)
};

class OfflineDevice : public Sync, public ::testing::WithParamInterface<OfflineCase> {};

bool OnlineSlotIs(const OfflineCase& c, const char* slot) {
  return c.onlineSlot != nullptr && std::string(c.onlineSlot) == slot;
}

TEST_P(OfflineDevice, TheOfflineProgressSurvivesTheDownloadAndEndsTheSameEverywhere) {
  const OfflineCase c = GetParam();
  std::string playerId;
  {
    // The first play, half an hour ago, before everything else.
    ShiftedClock clock(-std::chrono::minutes(30));
    Device a(process.url(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    playerId = a.Register("dos@example.org");
    Utils::ForgetServerDate();
    a.Play("slot_z", 1);
    ASSERT_TRUE(a.UploadsDone());
  }
  {
    Device b(process.url(), dir / "device-b");
    ASSERT_TRUE(b.Ready());
    b.LogIn("dos@example.org", playerId);
  }
  const auto playOnline = [&] {
    // Of the two plays, the earlier is dated twenty minutes ago and the later ten.
    ShiftedClock clock(c.onlineFirst ? -std::chrono::minutes(20) : -std::chrono::minutes(10));
    Device b(process.url(), dir / "device-b");
    ASSERT_TRUE(b.Ready());
    ASSERT_TRUE(b.Synchronize());
    Utils::ForgetServerDate();
    if (c.onlineSlot != nullptr) {
      b.Play(c.onlineSlot, 4);
    } else {
      b.storage->ResetUserDataToDefaults(b.Player());
    }
    ASSERT_TRUE(b.UploadsDone());
    ASSERT_TRUE(b.storage->databaseManager().GetUserDataNotUploaded().empty());
  };
  const auto playOffline = [&] {
    ShiftedClock clock(c.onlineFirst ? -std::chrono::minutes(10) : -std::chrono::minutes(20));
    Device a(Nowhere(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    ASSERT_FALSE(a.server->IsOnline());
    Utils::ForgetServerDate();
    a.Play("slot_a", 3);
    EXPECT_EQ(a.storage->databaseManager().GetProgressNotUploadedToServer().size(), 1u);
  };
  if (c.onlineFirst) {
    playOnline();
    playOffline();
  } else {
    playOffline();
    playOnline();
  }
  {
    // Device A comes back.
    Device a(process.url(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    ASSERT_TRUE(a.Synchronize());
    EXPECT_EQ(a.Stars("slot_a"), c.stars);
    EXPECT_EQ(a.Stars("slot_b"), OnlineSlotIs(c, "slot_b") ? 4 : -1);
    EXPECT_EQ(a.Stars("slot_z"), c.onlineSlot != nullptr ? 1 : -1);
    EXPECT_EQ(a.ServerStars(playerId, "slot_a"), c.stars);
  }
  Device b(process.url(), dir / "device-b");
  ASSERT_TRUE(b.Ready());
  ASSERT_TRUE(b.Synchronize());
  EXPECT_EQ(b.Stars("slot_a"), c.stars);
  EXPECT_EQ(b.Stars("slot_b"), OnlineSlotIs(c, "slot_b") ? 4 : -1);
  EXPECT_EQ(b.Stars("slot_z"), c.onlineSlot != nullptr ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(Orders, OfflineDevice,
                         ::testing::Values(OfflineCase{"OtherSlotOnlineLater", "slot_b", false, 3},
                                           OfflineCase{"SameSlotOnlineLater", "slot_a", false, 4},
                                           OfflineCase{"SameSlotOfflineLater", "slot_a", true, 3},
                                           OfflineCase{"ResetOnlineLater", nullptr, false, -1}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
