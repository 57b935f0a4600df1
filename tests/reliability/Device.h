#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/protocol/ServerResponsesAccount.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "tests/reliability/RecordingServer.h"
#include "tests/support/StepWithHttp.h"

namespace reliability {

// The player as the device holds it, read straight from the database file.
struct DevicePlayer {
  std::map<std::string, std::pair<int, int>> progress;  // "slot|course" -> stars, jokers
  std::set<std::string> items;                          // won costume items
  int robotScore = 0;
  std::string name;
};

inline Tavol_Storage::DefaultUser_SO DeviceDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}}};
  return defaults;
}

// The game's storage, server client and synchronisation on one data folder, as one run of the game has
// them; Stop() is the game going away (answers on the way are never heard) and Start() the next run.
//
// On a stepped server (RecordingServer::SetStepped) the device runs on frames only: before each frame
// every request the game has sent is waited for at the server, and the answers due are handed over one
// at a time, each delivered before the next, so what the game hears in which frame depends on nothing
// but the run's seed. The waits for requests and answers to cross the loopback are the only real-time
// waits; how long they take changes nothing.
class Device {
 public:
  Device(std::filesystem::path folder, std::string serverUrl, RecordingServer* stepped = nullptr)
      : folder_(std::move(folder)), url_(std::move(serverUrl)), stepped_(stepped) {}
  ~Device() { Stop(); }

  // False once a stepped exchange did not complete in real time (a request or answer that never crossed
  // the loopback); the run can then no longer be trusted to repeat.
  bool ExchangesCompleted() const { return exchangesCompleted_; }

  bool Start() {
    Forget();
    {
      engine::World::BuildScope scope(world);
      server = &world.CreateObject("ServerManager").AddComponent<Tavol_Server::ServerManager>();
      server->SetUrlAPI(url_);
      server->SetProjectId("proj");
      server->SetTimeOut(10);
      storage = &world.CreateObject("Storage").AddComponent<Tavol_Storage::StorageManager>();
      storage->defaultUserInfo = DeviceDefaults();
      storage->uploader = &uploader_;
      storage->dataFolder = folder_ / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol-reliability", folder_ / "keys", false};
    }
    return Run([] { return Tavol_Server::ServerManager::IsInitialized(); }, 5) &&
           Tavol_Storage::StorageManager::IsInitialized();
  }

  void Stop() {
    if (storage == nullptr) return;
    if (stepped_ != nullptr) WaitForRequests();
    world.Destroy(storage->gameObject());
    world.Destroy(server->gameObject());
    if (synchro != nullptr) world.Destroy(synchro->gameObject());
    world.Step();
    storage = nullptr;
    server = nullptr;
    synchro = nullptr;
    Forget();
    // What the server had received is still handled there, after the game has gone.
    if (stepped_ != nullptr) stepped_->ReleaseAll(frame_);
  }

  // A parent account whose one player is "S-1"; the server's date for it is `date`.
  void SignIn(const std::string& date) {
    Tavol_Server::RegisterStudent student;
    student.studentId = "S-1";
    student.name = "Ana";
    student.surname = "Gil";
    student.lastUpdate = date;
    storage->OnUserLoggedIn("parent-1", "familia@example.org", "tok", "S-1", {student});
    storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  }

  // The start-up synchronisation, to the end of its download step (its uploads are then on the way).
  bool Sync() {
    if (synchro != nullptr) {
      world.Destroy(synchro->gameObject());
      world.Step();
      Tavol_Server::SynchroManager::ResetForTests();
    }
    {
      engine::World::BuildScope scope(world);
      synchro = &world.CreateObject("Synchro").AddComponent<Tavol_Server::SynchroManager>();
    }
    synchro->Synchronize();
    return Run([this] { return !synchro->IsSynching() && world.tasks().RunningCount() == 0; }, 10);
  }

  // Until every request was answered and handled.
  bool Settle(double maxSeconds = 10) {
    return Run([this] { return server->httpClient().Pending() == 0 && world.tasks().RunningCount() == 0; },
               maxSeconds);
  }
  // A few frames, with answers arriving meanwhile.
  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      if (stepped_ != nullptr) {
        Exchange();
      } else {
        server->httpClient().WaitForFinished(0.002);
      }
      world.Step();
    }
  }

  DevicePlayer Read() const {
    DevicePlayer player;
    SQLite::Database raw((folder_ / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement progress(raw,
                               "SELECT idSlot, idCurso, numExercisesSuccessful, numComodines FROM Progress;");
    while (progress.executeStep()) {
      player.progress[progress.getColumn(0).getString() + "|" +
                      std::to_string(progress.getColumn(1).getInt())] = {progress.getColumn(2).getInt(),
                                                                         progress.getColumn(3).getInt()};
    }
    SQLite::Statement items(
        raw,
        "SELECT owned.idCostumeItem FROM CostumesAvailablesByUser AS owned, CostumesAvailables "
        "AS item WHERE owned.idCostumeItem = item.idCostumeItem AND item.availableFromStart = 0;");
    while (items.executeStep()) player.items.insert(items.getColumn(0).getString());
    SQLite::Statement robot(raw, "SELECT score FROM Robot WHERE idUser = 1;");
    if (robot.executeStep()) player.robotScore = robot.getColumn(0).getInt();
    SQLite::Statement name(raw, "SELECT name FROM Users WHERE idUserAtServer = 'S-1';");
    if (name.executeStep()) player.name = name.getColumn(0).getString();
    return player;
  }

  std::string ReadLastUpdate() const {
    SQLite::Database raw((folder_ / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(raw, "SELECT lastUpdate FROM Users WHERE idUserAtServer = 'S-1';");
    return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString()
                                                               : std::string();
  }

  engine::World world;
  Tavol_Server::ServerManager* server = nullptr;
  Tavol_Storage::StorageManager* storage = nullptr;
  Tavol_Server::SynchroManager* synchro = nullptr;

 private:
  static void Forget() {
    Tavol_Server::ServerManager::ResetForTests();
    Tavol_Storage::StorageManager::ResetForTests();
    Tavol_Server::SynchroManager::ResetForTests();
  }
  bool Run(const std::function<bool()>& done, double maxSeconds) {
    if (stepped_ == nullptr) {
      // As in the game, the server manager's frame hook delivers the answers (a frame's marks written
      // together); between frames this only waits briefly for the next answer to arrive.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (server != nullptr && server->httpClient().Pending() > 0)
          server->httpClient().WaitForFinished(0.02);
        world.Step();
      }
      return true;
    }
    // Virtual time: as many frames as the seconds allow.
    const int frames = static_cast<int>(maxSeconds / engine::kDefaultFrameTime);
    for (int i = 0; i < frames; ++i) {
      Exchange();
      if (done()) return true;
      world.Step();
    }
    return done();
  }

  // Every request the client has on the way is at the server (as many as the client's connections allow).
  void WaitForRequests() {
    if (server == nullptr) return;
    const std::size_t connections =
        static_cast<std::size_t>(engine::HttpClient::Options{}.maxConnectionsPerHost);
    const std::size_t expected = std::min(server->httpClient().Pending(), connections);
    if (!stepped_->WaitForHeld(expected, kCrossing)) exchangesCompleted_ = false;
  }

  // One frame's traffic: the answers due now, one at a time, each delivered (its callback run) before the
  // next is chosen, since a callback can send new requests.
  void Exchange() {
    if (server != nullptr) {
      for (;;) {
        WaitForRequests();
        if (!stepped_->ReleaseNextDue(frame_)) break;
        const auto deadline = std::chrono::steady_clock::now() + kCrossing;
        int delivered = 0;
        while (delivered == 0 && std::chrono::steady_clock::now() < deadline) {
          delivered += server->httpClient().PollWait(0.05);
        }
        if (delivered == 0) exchangesCompleted_ = false;
      }
    }
    ++frame_;
  }

  static constexpr std::chrono::seconds kCrossing{20};

  std::filesystem::path folder_;
  std::string url_;
  RecordingServer* stepped_ = nullptr;
  std::uint64_t frame_ = 0;
  bool exchangesCompleted_ = true;
  Tavol_Server::ServerManagerUploader uploader_;
};

}  // namespace reliability
