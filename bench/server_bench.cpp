// Synchronising 1,000 and 10,000 marked progress rows to a loopback server answering "CODE" 1, against the
// same form POSTs sent by a minimal libcurl multi loop and by `curl --parallel`, in the same run and
// against the same server. Counters: milliseconds of each, their ratios, microseconds per row of the
// application's path (linear when it stays the same from 1,000 to 10,000), and connections opened; and the
// application's path with each answer's mark committed by itself, as before the marks of a frame's
// answers were written together (app_marks_one_by_one_ms, ratio_batched_vs_one_by_one).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TestHttpResponse;

constexpr const char* kDate = "03/07/2024 09:05:03";

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ProgressBody(int i) {
  return engine::HttpClient::EncodeForm({{"studentId", "P-1"},
                                         {"proyectId", "proj"},
                                         {"robPoints", "5"},
                                         {"success", "3"},
                                         {"slotId", "slot" + std::to_string(i)},
                                         {"course", "1"},
                                         {"comodines", "1"},
                                         {"lastUpdate", kDate}});
}

// The whole application path: SynchroManager reads the marked rows, StorageManager uploads each through
// ServerManager, and each answer clears its row's mark in the database.
double RunSynchronisation(testsupport::TestHttpServer& server, int rows, bool batched, int& connections) {
  Tavol_Server::ServerManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Server::SynchroManager::ResetForTests();
  testsupport::TempDir dir;
  Tavol_Server::ServerManagerUploader uploader;
  engine::World world;
  Tavol_Server::ServerManager* serverManager = nullptr;
  Tavol_Storage::StorageManager* storage = nullptr;
  {
    engine::World::BuildScope scope(world);
    serverManager = &world.CreateObject("ServerManager").AddComponent<Tavol_Server::ServerManager>();
    serverManager->SetUrlAPI(server.BaseUrl());
    serverManager->SetProjectId("proj");
    storage = &world.CreateObject("Storage").AddComponent<Tavol_Storage::StorageManager>();
    storage->uploader = &uploader;
    storage->defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
    storage->defaultUserInfo.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}}};
    storage->dataFolder = dir / "data";
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol-bench", dir / "keys", false};
  }
  while (!Tavol_Server::ServerManager::IsInitialized()) {
    serverManager->httpClient().PollWait(0.01);
    world.Step();
  }
  Tavol_Server::RegisterStudent student;
  student.studentId = "P-1";
  student.name = "Ana";
  storage->OnUserLoggedIn("parent", "f@example.org", "tok", "P-1", {student});
  storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  auto& db = storage->databaseManager();
  db.SaveLastUpdateDateForUser(1, kDate);
  for (int i = 0; i < rows; ++i) {
    db.SaveProgress(1, 0, 1, "slot" + std::to_string(i), 3, 1);
    db.SetProgressNotUploaded(1, 0, 1, "slot" + std::to_string(i), false);
  }
  Tavol_Server::SynchroManager* synchro = nullptr;
  {
    engine::World::BuildScope scope(world);
    synchro = &world.CreateObject("Synchro").AddComponent<Tavol_Server::SynchroManager>();
  }
  server.ClearRecords();
  const int connectionsBefore = server.ConnectionsAccepted();

  const auto start = Clock::now();
  synchro->Synchronize();
  // Frames run back to back (no frame pacing) until every upload was answered and its mark written.
  // (The server's request count is read, not its records: copying 1,000 recorded requests every frame
  // would be the benchmark's own cost, not the application's.)
  // Batched, as in the game: the server manager's frame hook delivers the answers, the marks of one frame
  // in one transaction, and the loop only waits for the next answer. Otherwise the loop delivers them
  // itself and each mark commits by itself (as before the batching).
  while (server.RequestCount() < static_cast<size_t>(rows) || serverManager->httpClient().Pending() > 0 ||
         world.tasks().RunningCount() > 0) {
    if (batched) {
      serverManager->httpClient().WaitForFinished(0.001);
    } else {
      serverManager->httpClient().PollWait(0.001);
    }
    world.Step();
  }
  const double elapsed = MillisecondsSince(start);
  if (!db.GetProgressNotUploadedToServer().empty())
    std::fprintf(stderr, "marks left after synchronisation\n");
  connections = server.ConnectionsAccepted() - connectionsBefore;
  world.Destroy(synchro->gameObject());
  world.Destroy(storage->gameObject());
  world.Destroy(serverManager->gameObject());
  world.Step();
  return elapsed;
}

// The network layer alone: the same SaveProgress calls through a ServerManager, no storage.
double RunServerManagerOnly(testsupport::TestHttpServer& server, int rows, int& connections) {
  Tavol_Server::ServerManager::ResetForTests();
  engine::World world;
  Tavol_Server::ServerManager* manager = nullptr;
  {
    engine::World::BuildScope scope(world);
    manager = &world.CreateObject("ServerManager").AddComponent<Tavol_Server::ServerManager>();
    manager->SetUrlAPI(server.BaseUrl());
  }
  while (!Tavol_Server::ServerManager::IsInitialized()) {
    manager->httpClient().PollWait(0.01);
    world.Step();
  }
  const int connectionsBefore = server.ConnectionsAccepted();
  const auto start = Clock::now();
  int answered = 0;
  for (int i = 0; i < rows; ++i) {
    manager->SaveProgress("P-1", 5, 3, "slot" + std::to_string(i), 1, 1, kDate,
                          [&](const Tavol_Server::ServerResponseSaveProgress&) { ++answered; });
  }
  while (answered < rows) {
    manager->httpClient().PollWait(0.001);
    world.Step();
  }
  const double elapsed = MillisecondsSince(start);
  connections = server.ConnectionsAccepted() - connectionsBefore;
  Tavol_Server::ServerManager::ResetForTests();
  return elapsed;
}

// The same POSTs by a minimal libcurl multi loop with the same per-host connection cap.
double RunCurlMulti(testsupport::TestHttpServer& server, int rows, long maxPerHost, int& connections) {
  const int connectionsBefore = server.ConnectionsAccepted();
  const std::string url = server.BaseUrl() + "fenda/saveProgress";
  std::vector<std::string> bodies;
  for (int i = 0; i < rows; ++i) bodies.push_back(ProgressBody(i));
  const auto start = Clock::now();
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxPerHost);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, maxPerHost * 4);
  std::vector<CURL*> handles;
  auto discard = +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; };
  for (int i = 0; i < rows; ++i) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodies[i].c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_multi_add_handle(multi, easy);
    handles.push_back(easy);
  }
  int running = 1;
  while (running > 0) {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (CURL* easy : handles) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
  curl_multi_cleanup(multi);
  const double elapsed = MillisecondsSince(start);
  connections = server.ConnectionsAccepted() - connectionsBefore;
  return elapsed;
}

// The same POSTs by the curl command (process start included), or -1 when it cannot run.
double RunCurlCommand(testsupport::TestHttpServer& server, int rows, long maxParallel, int& connections,
                      const std::filesystem::path& folder) {
  const std::filesystem::path config = folder / "curl.cfg";
  {
    std::ofstream out(config);
    const std::string url = server.BaseUrl() + "fenda/saveProgress";
    for (int i = 0; i < rows; ++i) {
      if (i > 0) out << "next\n";
      out << "url = \"" << url << "\"\ndata = \"" << ProgressBody(i) << "\"\noutput = \"/dev/null\"\n";
    }
  }
  const int connectionsBefore = server.ConnectionsAccepted();
  const std::string command = "curl --silent --parallel --parallel-max " + std::to_string(maxParallel) +
                              " --config '" + config.string() + "' >/dev/null 2>&1";
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  const double elapsed = MillisecondsSince(start);
  connections = server.ConnectionsAccepted() - connectionsBefore;
  return rc == 0 ? elapsed : -1;
}

void BM_SynchroniseProgressRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  engine::Log::SetConsoleEnabled(false);
  testsupport::TestHttpServer server;
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                  TestHttpResponse::Json(std::string(R"({"CODE":1,"LastUpdate":")") + kDate + "\"}"));
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1})"));
  testsupport::TempDir dir;
  const long cap = engine::HttpClient::Options{}.maxConnectionsPerHost;
  double app = 0, oneByOne = 0, network = 0, multi = 0, command = 0;
  int appConnections = 0, oneByOneConnections = 0, networkConnections = 0, multiConnections = 0,
      commandConnections = 0;
  for (auto _ : state) {
    app = RunSynchronisation(server, rows, true, appConnections);
    oneByOne = RunSynchronisation(server, rows, false, oneByOneConnections);
    network = RunServerManagerOnly(server, rows, networkConnections);
    multi = RunCurlMulti(server, rows, cap, multiConnections);
    command = RunCurlCommand(server, rows, cap, commandConnections, dir.path());
    state.SetIterationTime(app / 1000.0);
  }
  state.counters["app_ms"] = app;
  state.counters["app_us_per_row"] = app * 1000.0 / rows;
  state.counters["app_marks_one_by_one_ms"] = oneByOne;
  state.counters["ratio_batched_vs_one_by_one"] = oneByOne > 0 ? app / oneByOne : 0;
  state.counters["server_only_ms"] = network;
  state.counters["ratio_server_only_vs_multi"] = network / multi;
  state.counters["server_only_conns"] = networkConnections;
  state.counters["curl_multi_ms"] = multi;
  state.counters["curl_cmd_ms"] = command;
  state.counters["ratio_vs_multi"] = app / multi;
  state.counters["ratio_vs_cmd"] = command > 0 ? app / command : 0;
  state.counters["app_conns"] = appConnections;
  state.counters["multi_conns"] = multiConnections;
  state.counters["cmd_conns"] = commandConnections;
  engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_SynchroniseProgressRows)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
