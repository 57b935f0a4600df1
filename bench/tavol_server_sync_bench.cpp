// The game's start-up synchronisation of 1,000 and 10,000 marked progress rows against the real
// tavol-server (SQLite, one transaction per upload), against `curl --parallel` sending the same form POSTs
// to the same server in the same run; with the marks of a frame's answers written together (batched=1, as
// the game does) and one by one (batched=0). Counters: milliseconds of each and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/core/AppConnectionType.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDate = "03/07/2024 09:05:03";

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One synchronisation by the game: rows marked, SynchroManager started, until every mark is cleared.
// Returns the milliseconds, or -1 when the uploads did not all succeed; `player` receives the server id.
double RunSynchronisation(const std::string& url, int rows, bool batched, const std::filesystem::path& folder,
                          std::string& player) {
  using namespace Tavol_Server;
  using Tavol_Storage::StorageManager;
  ServerManager::ResetForTests();
  StorageManager::ResetForTests();
  SynchroManager::ResetForTests();
  ServerManagerUploader uploader;
  engine::World world;
  ServerManager* server = nullptr;
  StorageManager* storage = nullptr;
  {
    engine::World::BuildScope scope(world);
    server = &world.CreateObject("ServerManager").AddComponent<ServerManager>();
    server->SetUrlAPI(url);
    server->SetProjectId("bench");
    storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
    storage->uploader = &uploader;
    storage->defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cara_a", 0}, {"item_cuerpo_a", 1}};
    storage->defaultUserInfo.listDefaultUsers = {{1, "Luna", "", false, {"item_cara_a", "item_cuerpo_a"}}};
    storage->dataFolder = folder;
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol-bench", folder / "keys", false};
  }
  while (!ServerManager::IsInitialized() || !StorageManager::IsInitialized()) {
    server->httpClient().PollWait(0.01);
    world.Step();
  }
  // A fresh account each run, registered through the game's own call.
  std::optional<ServerResponseRegister> reg;
  server->Register("bench" + std::to_string(Clock::now().time_since_epoch().count()) + "@example.org",
                   "bench-password", [&](const ServerResponseRegister& r) { reg.emplace(r); });
  while (!reg) {
    server->httpClient().PollWait(0.01);
    world.Step();
  }
  if (reg->HasErrors()) return -1;
  storage->OnUserRegistered(reg->userId, reg->email, reg->token, reg->dictPlayersInfo);
  storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  const int idUser = storage->GetIdForCurrentUser();
  player = storage->GetIdUserAtServerForIdUser(idUser);
  auto& db = storage->databaseManager();
  db.SaveLastUpdateDateForUser(idUser, kDate);
  for (int i = 0; i < rows; ++i) {
    db.SaveProgress(idUser, 0, 1, "slot" + std::to_string(i), 3, 1);
    db.SetProgressNotUploaded(idUser, 0, 1, "slot" + std::to_string(i), false);
  }
  SynchroManager* synchro = nullptr;
  {
    engine::World::BuildScope scope(world);
    synchro = &world.CreateObject("Synchro").AddComponent<SynchroManager>();
  }
  const auto start = Clock::now();
  synchro->Synchronize();
  // Batched, as in the game: the answers are delivered by the server manager's frame hook, all of a
  // frame's marks in one transaction, and the loop only waits for the next one to arrive. Otherwise the
  // loop delivers them itself, each mark committing by itself (as before the batching).
  while (server->httpClient().Pending() > 0 || world.tasks().RunningCount() > 0 ||
         !db.GetProgressNotUploadedToServer().empty()) {
    if (batched) {
      server->httpClient().WaitForFinished(0.001);
    } else {
      server->httpClient().PollWait(0.001);
    }
    world.Step();
    if (MillisecondsSince(start) > 120000) return -1;
  }
  const double elapsed = MillisecondsSince(start);
  world.Destroy(synchro->gameObject());
  world.Destroy(storage->gameObject());
  world.Destroy(server->gameObject());
  world.Step();
  return elapsed;
}

double RunCurlCommand(const std::string& url, const std::string& player, int rows, long parallel,
                      const std::filesystem::path& folder) {
  const auto config = folder / "curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 0; i < rows; ++i) {
      if (i > 0) out << "next\n";
      out << "url = \"" << url << "fenda/saveProgress\"\ndata = \"studentId=" << player
          << "&proyectId=bench&robPoints=5&success=3&slotId=slot" << i
          << "&course=1&comodines=1&lastUpdate=03%2F07%2F2024+09%3A05%3A03\"\noutput = \"/dev/null\"\n";
    }
  }
  const std::string command = "curl --silent --parallel --parallel-max " + std::to_string(parallel) +
                              " --config '" + config.string() + "' >/dev/null 2>&1";
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  return rc == 0 ? MillisecondsSince(start) : -1;
}

void BM_SynchroniseAgainstTavolServer(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool batched = state.range(1) != 0;
  engine::Log::SetConsoleEnabled(false);
  testsupport::TempDir dir;
  backendtest::ServerProcess process;
  if (!process.Start({"--port", "0", "--data-dir", (dir / "server").string(), "--create-project", "bench"},
                     (dir / "server.log").string())) {
    state.SkipWithError("tavol-server did not start");
    return;
  }
  double app = 0, command = 0;
  int run = 0;
  for (auto _ : state) {
    std::string player;
    app = RunSynchronisation(process.url(), rows, batched, dir / ("device" + std::to_string(run++)), player);
    command = RunCurlCommand(process.url(), player, rows, engine::HttpClient::Options{}.maxConnectionsPerHost,
                             dir.path());
    state.SetIterationTime(app / 1000.0);
  }
  state.counters["app_ms"] = app;
  state.counters["curl_cmd_ms"] = command;
  state.counters["ratio_vs_cmd"] = command > 0 ? app / command : 0;
  engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_SynchroniseAgainstTavolServer)
    ->ArgNames({"rows", "batched"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
