// Seeded runs of play and synchronisation through a server that fails in every way it can (500, dropped
// connections, lost answers, garbage, success without applying, late answers in another order), with the
// game quitting while answers are on the way and another device writing newer data meanwhile. Each run
// ends with a recovery (faults off, a new start and its synchronisation) and checks the invariant:
// the device and the server hold the same player (so the server has everything the device recorded, and
// the device has what the server had when the server's data was newer), each won item once.
//
// Each run has its own server, its own data folder and virtual time: the server holds every request until
// the run hands its answer over, in an order taken from the seed and the requests alone, so a run depends
// on nothing but its seed and a failing seed fails again when replayed, whatever the machine's load.
//
// Replaying one run: TAVOL_RELIABILITY_SEED=<seed> ./reliability_tests --gtest_filter='PlayAndSync*'
// Runs per shard: TAVOL_RELIABILITY_RUNS (default 130, 8 shards).
// TAVOL_RELIABILITY_TRACE=<file> appends "seed digest complaint" for every run, to compare two sweeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Utils.h"
#include "engine/core/Log.h"
#include "tests/reliability/Device.h"
#include "tests/reliability/RecordingServer.h"
#include "tests/support/TempDir.h"

namespace reliability {
namespace {

using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

constexpr int kShards = 8;
double FaultRate() {
  const char* text = std::getenv("TAVOL_RELIABILITY_FAULT_RATE");
  return text != nullptr ? std::atof(text) : 0.35;
}

int RunsPerShard() {
  const char* text = std::getenv("TAVOL_RELIABILITY_RUNS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 130;
}

// The game's clock for a run: one second further at every step, so that each change has its own date.
struct VirtualDates {
  DateTime now = *Utils::MakeDate(2026, 3, 2, 9, 0, 0);
  void Install() {
    Utils::SetCurrentDateSource([this] { return now; });
  }
  void Tick(int seconds = 1) { now += std::chrono::seconds(seconds); }
  std::string Text(int offsetSeconds = 0) const {
    return Utils::GetDateAsString(now + std::chrono::seconds(offsetSeconds));
  }
};

struct Totals {
  std::uint64_t runs = 0;
  std::uint64_t requests = 0;
  std::uint64_t restarts = 0;
  std::uint64_t otherDevice = 0;
  std::uint64_t failures = 0;
  std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> faults{};
};

// What breaks the invariant; empty when it holds.
// - When the server's data was newer than the device's at the recovery, the device now holds exactly the
//   server's player.
// - Otherwise the server holds everything the device recorded: each progress row, each won item, the robot
//   score and the name. A server row that another device wrote later than this device's upload of it is
//   the newer data and stays; a difference that a lying proxy's fake success explains (the device was told
//   the server had it) is counted, not failed.
std::string Compare(const DevicePlayer& device, const ServerPlayer& server, bool serverWasNewer,
                    const std::set<std::pair<std::string, std::string>>& fakes, int& excused) {
  std::ostringstream out;
  auto faked = [&](const std::string& kind, const std::string& key) { return fakes.count({kind, key}) > 0; };
  auto other = [&](const std::string& key) { return server.fromOtherDevice.count(key) > 0; };
  auto text = [](const std::map<std::string, std::pair<int, int>>& rows, const std::string& key) {
    const auto found = rows.find(key);
    return found == rows.end()
               ? std::string("none")
               : std::to_string(found->second.first) + "/" + std::to_string(found->second.second);
  };
  if (serverWasNewer) {
    if (device.progress != server.progress) {
      std::set<std::string> keys;
      for (const auto& row : device.progress) keys.insert(row.first);
      for (const auto& row : server.progress) keys.insert(row.first);
      for (const std::string& key : keys) {
        if (text(device.progress, key) != text(server.progress, key)) {
          out << " (server newer) progress " << key << " device=" << text(device.progress, key)
              << " server=" << text(server.progress, key) << ";";
        }
      }
    }
    if (device.items != server.items) out << " (server newer) won items differ;";
    if (device.robotScore != server.robotScore && server.robotScore > 0) {
      out << " (server newer) robot device=" << device.robotScore << " server=" << server.robotScore << ";";
    }
    if (device.name != server.name)
      out << " (server newer) name device=" << device.name << " server=" << server.name;
    return out.str();
  }
  for (const auto& [key, values] : device.progress) {
    const auto s = server.progress.find(key);
    if (s != server.progress.end() && s->second == values) continue;
    if (other("progress:" + key)) continue;
    if (faked("progress", key + "=" + std::to_string(values.first) + "," + std::to_string(values.second))) {
      ++excused;
      continue;
    }
    out << " progress " << key << " device=" << text(device.progress, key)
        << " server=" << text(server.progress, key) << ";";
  }
  for (const std::string& item : device.items) {
    if (server.items.count(item) > 0) continue;
    if (faked("item", item)) {
      ++excused;
      continue;
    }
    out << " item " << item << " missing on the server;";
  }
  if (device.robotScore != server.robotScore && !other("robot")) {
    if (faked("robot", std::to_string(device.robotScore))) {
      ++excused;
    } else {
      out << " robot device=" << device.robotScore << " server=" << server.robotScore << ";";
    }
  }
  if (device.name != server.name) {
    if (faked("name", device.name)) {
      ++excused;
    } else {
      out << " name device=" << device.name << " server=" << server.name << ";";
    }
  }
  return out.str();
}

std::string Describe(const DevicePlayer& player) {
  std::ostringstream out;
  for (const auto& [key, values] : player.progress)
    out << key << "=" << values.first << "," << values.second << ";";
  for (const std::string& item : player.items) out << item << ";";
  out << player.robotScore << ";" << player.name;
  return out.str();
}

struct RunResult {
  std::string complaint;  // what breaks the invariant; empty when it holds
  std::uint64_t digest =
      0;  // the server's trace and the device's final state: equal when two runs went alike
};

// One run, against its own server; returns the invariant's complaint (empty when it holds).
std::string PlayOneRun(std::uint64_t seed, RecordingServer& server, Totals& totals, int& excused,
                       std::string& finalState) {
  testsupport::TempDir folder;
  VirtualDates dates;
  dates.Install();
  Tavol_Utils::DefaultRandomEngine().seed(static_cast<std::mt19937::result_type>(seed));
  std::mt19937_64 random(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };

  ServerPlayer initial;
  initial.lastUpdate = dates.Text();
  initial.name = "Ana";
  server.Reset(initial, seed, FaultRate());
  Device device(folder.path(), server.BaseUrl(), &server);
  if (!device.Start()) return "the device did not start";
  device.SignIn(dates.Text());

  const std::vector<std::string> slots = {"slot_a", "slot_b", "slot_c", "slot_d"};
  const std::vector<std::string> names = {"Ana", "Anita", "Ana Maria", "A'na; DROP TABLE Users;--"};
  std::map<std::string, int> stars;
  int score = 0;
  const int steps = 6 + pick(18);
  for (int step = 0; step < steps; ++step) {
    dates.Tick();
    const int action = pick(100);
    const std::string& slot = slots[static_cast<std::size_t>(pick(static_cast<int>(slots.size())))];
    if (action < 30) {
      stars[slot] = std::min(stars[slot] + 1 + pick(2), 12);
      device.storage->SaveProgressForSlot(1, 0, 1, slot, stars[slot], pick(5));
    } else if (action < 42) {
      stars[slot] = std::min(stars[slot] + 1, 12);
      device.storage->KeepProgressForSlot(1, 0, 1, slot, stars[slot], pick(5));
    } else if (action < 54) {
      const std::string item = "item_" + std::to_string(pick(8));
      if (device.Read().items.count(item) == 0) device.storage->SaveNewCostume(1, item, 6);
    } else if (action < 62) {
      device.storage->SaveUserInfo(1, names[static_cast<std::size_t>(pick(4))], "Gil", false,
                                   {"cara_01", "cuerpo_01"});
    } else if (action < 72) {
      score += 1 + pick(5);
      device.storage->SaveRobotSession(1, 1, 5, "", score, {"slot_x"});
    } else if (action < 82) {
      // The game goes away with answers on the way, and starts again.
      device.Stop();
      ++totals.restarts;
      dates.Tick();
      if (!device.Start()) return "the device did not start again";
      device.storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
      device.Sync();
      if (const auto robot = device.storage->GetRobotData(1)) score = robot->score;
    } else if (action < 87) {
      // Another device plays on the same account, later.
      ++totals.otherDevice;
      const std::string key = slots[static_cast<std::size_t>(pick(4))] + "|1";
      server.OtherDeviceWrites(dates.Text(2 + pick(3)), key, {1 + pick(9), pick(5)},
                               "item_" + std::to_string(8 + pick(4)), 1 + pick(60));
    } else {
      device.Pump(1 + pick(6));
    }
    if (chance(0.3)) device.Pump(1 + pick(4));
  }

  // Recovery: the faults stop, the game starts again and synchronises.
  server.SetFaultRate(0);
  device.Stop();
  dates.Tick(10);
  const bool serverWasNewer = Utils::GetDateFromString(server.Player().lastUpdate) >
                              Utils::GetDateFromString(device.ReadLastUpdate());
  if (!device.Start()) return "the device did not start for the recovery";
  device.storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  if (!device.Sync() || !device.Settle()) return "the recovery's synchronisation did not end";
  if (device.synchro->GetStatus() != Tavol_Server::SynchroManager::tStatusForSynchro::SYNCHRONIZED) {
    return "the recovery's synchronisation ended in error";
  }
  const DevicePlayer held = device.Read();
  device.Stop();
  finalState = Describe(held);
  if (!device.ExchangesCompleted()) return "a request or an answer did not cross the loopback in time";
  return Compare(held, server.Player(), serverWasNewer, server.FakeConfirmations(), excused);
}

RunResult RunSeed(std::uint64_t seed, Totals& totals, int& excused) {
  RecordingServer server;
  server.SetStepped(true);
  RunResult result;
  std::string finalState;
  result.complaint = PlayOneRun(seed, server, totals, excused, finalState);
  Utils::SetCurrentDateSource(nullptr);
  const auto faults = server.FaultCounts();
  for (std::size_t k = 0; k < faults.size(); ++k) totals.faults[k] += faults[k];
  totals.requests += server.Requests();
  std::uint64_t digest = server.TraceHash();
  for (const char c : finalState + "|" + result.complaint)
    digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  result.digest = digest;
  return result;
}

class PlayAndSync : public ::testing::TestWithParam<int> {};

TEST_P(PlayAndSync, EveryRunEndsWithTheDeviceAndTheServerInLine) {
  engine::Log::SetConsoleEnabled(std::getenv("TAVOL_RELIABILITY_LOG") != nullptr);
  Totals totals;
  int excused = 0;
  std::vector<std::uint64_t> seeds;
  if (const char* only = std::getenv("TAVOL_RELIABILITY_SEED")) {
    if (GetParam() != 0) GTEST_SKIP() << "replaying one seed in shard 0";
    seeds.push_back(std::strtoull(only, nullptr, 10));
  } else {
    const int runs = RunsPerShard();
    for (int i = 0; i < runs; ++i) seeds.push_back(static_cast<std::uint64_t>(GetParam() * runs + i + 1));
  }
  std::ofstream trace;
  if (const char* path = std::getenv("TAVOL_RELIABILITY_TRACE")) trace.open(path, std::ios::app);
  for (const std::uint64_t seed : seeds) {
    const RunResult result = RunSeed(seed, totals, excused);
    ++totals.runs;
    if (trace.is_open())
      trace << seed << " " << std::hex << result.digest << std::dec << " " << result.complaint << "\n";
    if (!result.complaint.empty()) {
      ++totals.failures;
      ADD_FAILURE() << "seed " << seed << ":" << result.complaint
                    << "\n  replay: TAVOL_RELIABILITY_SEED=" << seed
                    << " build/tests/reliability/reliability_tests --gtest_filter='*PlayAndSync*'";
    }
  }
  engine::Log::SetConsoleEnabled(true);
  std::uint64_t injected = 0;
  std::ostringstream kinds;
  for (std::size_t k = 1; k < totals.faults.size(); ++k) {
    injected += totals.faults[k];
    kinds << " " << FaultName(static_cast<Fault>(k)) << "=" << totals.faults[k];
  }
  std::cout << "[reliability] shard " << GetParam() << ": runs=" << totals.runs
            << " requests=" << totals.requests << " faults=" << injected << " (" << kinds.str() << " )"
            << " restarts=" << totals.restarts << " other-device=" << totals.otherDevice
            << " excused-by-fake-success=" << excused << " invariant-failures=" << totals.failures
            << std::endl;
}

// A seed run twice, once on a quiet machine and once with every core kept busy, goes exactly alike: the
// same requests, faults, answers in the same frames, and the same final state.
TEST(PlayAndSyncReplay, ASeedRepeatsExactlyUnderLoad) {
  engine::Log::SetConsoleEnabled(false);
  const std::vector<std::uint64_t> seeds = {3, 44, 250, 611, 1009};
  std::vector<RunResult> quiet;
  for (const std::uint64_t seed : seeds) {
    Totals totals;
    int excused = 0;
    quiet.push_back(RunSeed(seed, totals, excused));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    busy.emplace_back([&stop] {
      volatile std::uint64_t spin = 0;
      while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seeds[i]));
    Totals totals;
    int excused = 0;
    const RunResult loaded = RunSeed(seeds[i], totals, excused);
    EXPECT_EQ(loaded.digest, quiet[i].digest);
    EXPECT_EQ(loaded.complaint, quiet[i].complaint);
  }
  stop = true;
  for (std::thread& thread : busy) thread.join();
  engine::Log::SetConsoleEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(Shards, PlayAndSync, ::testing::Range(0, kShards));

}  // namespace
}  // namespace reliability
