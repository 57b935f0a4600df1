// The game killed with SIGKILL at random moments (while it creates its first database, signs in, plays,
// uploads and synchronises), then started again: the database must open whole, and after the restart's
// synchronisation the server must hold everything the killed run had recorded.
//
// The killed game is this test binary run again as a child (KillRestartChild.Play, which only runs when
// TAVOL_KILL_CHILD is set). Runs per shard: TAVOL_KILL_RUNS (default 40, 6 shards).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// Starts copies of this binary as child games, kills each after a short seeded delay and checks
// what is left in the data folder and on the recording server. KillRestart turns its shard number
// into seeds and hands them one at a time to KillOneRun, which resets the shared server, spawns
// and kills the child, then opens a Device on the same folder to read, synchronise and compare.
// The folder, the URL and the seed reach the child through TAVOL_KILL_CHILD. The read made before
// the restart's synchronisation is the measure of what the killed run had recorded.
extern char** environ;

namespace reliability {
namespace {

using Tavol_Utils::Utils;

constexpr int kShards = 6;
// Shared by the server's initial player, the child's sign-in and the start of its clock; the clock
// moves on before each action, so the child's changes are dated later than the server's first
// state.
constexpr const char* kBaseDate = "03/02/2026 09:00:00";

// Unset gives 40; "0" or text that is no number becomes 0 in atoi and is raised to 1, so a shard
// never passes without a run.
int KillRuns() {
  const char* text = std::getenv("TAVOL_KILL_RUNS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 40;
}

// The killed game: from its data folder (new or not), signs in when no account is there, then plays and
// synchronises until it is killed.
TEST(KillRestartChild, Play) {
  // Without the variable the test skips, since the loop below has no exit and would hang an
  // ordinary run of the whole binary.
  const char* role = std::getenv("TAVOL_KILL_CHILD");
  if (role == nullptr) GTEST_SKIP() << "run by KillRestart only";
  engine::Log::SetConsoleEnabled(false);
  std::istringstream fields(role);
  std::string folder, url, seedText;
  std::getline(fields, folder, '\n');
  std::getline(fields, url, '\n');
  std::getline(fields, seedText, '\n');
  std::mt19937_64 random(std::strtoull(seedText.c_str(), nullptr, 10));
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  Tavol_Utils::DateTime now = Utils::GetDateFromString(kBaseDate);
  // The clock reads now by reference, so adding a second in the loop moves the game's date too.
  Utils::SetCurrentDateSource([&now] { return now; });

  Device device(folder, url);
  // An exit code is not a signal, so the parent's WIFSIGNALED check reports this as a child that
  // ended by itself.
  if (!device.Start()) std::_Exit(3);
  if (device.storage->GetCurrentLoggedUserId().empty()) device.SignIn(kBaseDate);
  device.storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  std::map<std::string, int> stars;
  int score = 0;
  for (;;) {
    now += std::chrono::seconds(1);
    const std::string slot = "slot_" + std::to_string(pick(4));
    // The draw is 0 to 99 and the limits below are cumulative: 55 passes over 35 and 50 and wins
    // an item, which happens in 12 draws of 100.
    const int action = pick(100);
    if (action < 35) {
      // A slot not yet in the map starts at 0, and its stars only rise, up to 12.
      stars[slot] = std::min(stars[slot] + 1, 12);
      device.storage->SaveProgressForSlot(1, 0, 1, slot, stars[slot], pick(5));
    } else if (action < 50) {
      stars[slot] = std::min(stars[slot] + 1, 12);
      device.storage->KeepProgressForSlot(1, 0, 1, slot, stars[slot], pick(5));
    } else if (action < 62) {
      const std::string item = "item_" + std::to_string(pick(8));
      // An item already held is not saved again, as eight names soon repeat.
      if (device.Read().items.count(item) == 0) device.storage->SaveNewCostume(1, item, 6);
    } else if (action < 70) {
      device.storage->SaveUserInfo(1, "Ana " + std::to_string(pick(5)), "Gil", false,
                                   {"cara_01", "cuerpo_01"});
    } else if (action < 80) {
      score += 1 + pick(4);
      device.storage->SaveRobotSession(1, 1, 5, "", score, {});
    } else if (action < 86) {
      device.Sync();
    } else {
      device.Pump(1 + pick(3));
    }
    device.Pump(1);
  }
}

struct KillTotals {
  int runs = 0;
  int killedBeforeADatabase = 0;
  int failures = 0;
};

// Returns an empty string when the run holds, otherwise the complaint. Here only
// killedBeforeADatabase is updated; the caller counts runs and failures.
std::string KillOneRun(std::uint64_t seed, RecordingServer& server, KillTotals& totals) {
  testsupport::TempDir folder;
  std::mt19937_64 random(seed);
  ServerPlayer initial;
  initial.lastUpdate = kBaseDate;
  initial.name = "Ana";
  server.Reset(initial, seed, 0.2);

  // One field per line, in the order the child's getline calls read them.
  const std::string role =
      folder.path().string() + "\n" + server.BaseUrl() + "\n" + std::to_string(seed) + "\n";
  std::vector<std::string> env = {"TAVOL_KILL_CHILD=" + role};
  for (char** e = environ; *e != nullptr; ++e) {
    // Drops an inherited TAVOL_KILL_CHILD, so the child finds just the role set above; rfind with
    // position 0 tests the prefix.
    if (std::string(*e).rfind("TAVOL_KILL_CHILD=", 0) != 0) env.emplace_back(*e);
  }
  // These pointers look into the strings of env, which must not grow or change from here until the
  // spawn. The closing null marks the end of the list.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=KillRestartChild.Play";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and errors are discarded, so its test report does not mix with
  // this one's.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "could not start the child";
  // The moment of the kill: from the first database creation on to some way into the play.
  std::this_thread::sleep_for(std::chrono::milliseconds(20 + static_cast<int>(random() % 300)));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child must have died from the signal. Its exit code 3, for a failed start, would show here
  // as raw status 768 (3 * 256).
  if (!WIFSIGNALED(status)) return "the child ended by itself (status " + std::to_string(status) + ")";

  const std::filesystem::path database = folder.path() / "data" / "database.db";
  // Such a run still goes on: the restart must then create the database from nothing.
  if (!std::filesystem::exists(database)) ++totals.killedBeforeADatabase;
  // The restart: later dates than the killed run's.
  Tavol_Utils::DateTime now = Utils::GetDateFromString("03/09/2026 09:00:00");
  Utils::SetCurrentDateSource([&now] { return now; });
  server.SetFaultRate(0);
  std::string complaint;
  {
    Device device(folder.path(), server.BaseUrl());
    if (!device.Start()) return "the database did not open after the kill";
    {
      // A second, read-only connection checks the file after Start has opened it. SQLite answers
      // with the single row "ok" when it finds no damage; otherwise the complaint carries the
      // first row.
      SQLite::Database raw(database.string(), SQLite::OPEN_READONLY);
      const std::string check = raw.execAndGet("PRAGMA integrity_check;").getString();
      if (check != "ok") return "the database is damaged after the kill: " + check;
    }
    if (device.storage->GetCurrentLoggedUserId().empty()) {
      // Killed before the sign-in was stored: nothing was recorded for the account.
      device.Stop();
      Utils::SetCurrentDateSource(nullptr);
      return std::string();
    }
    device.storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
    // Read before Sync, so it holds what the kill left behind and nothing the server sent
    // afterwards.
    const DevicePlayer recorded = device.Read();
    if (!device.Sync() || !device.Settle()) return "the restart's synchronisation did not end";
    const DevicePlayer held = device.Read();
    device.Stop();
    // Added to the complaint without returning, so the server's differences are reported with it.
    if (held.progress != recorded.progress || held.items != recorded.items) {
      complaint += " the device's own rows changed during the synchronisation;";
    }
    int excused = 0;
    complaint += [&] {
      std::ostringstream out;
      const auto fakes = server.FakeConfirmations();
      const ServerPlayer onServer = server.Player();
      // Goes from the device to the server only: a row that just the server has is no complaint.
      // Both values must match exactly.
      for (const auto& [key, values] : held.progress) {
        const auto s = onServer.progress.find(key);
        if (s != onServer.progress.end() && s->second == values) continue;
        // The server lists the successes it reported without applying them, by kind and content.
        // For values 3 and 4 the entry looked up is the row's key followed by "=3,4", so a fake
        // answer for other values excuses nothing.
        if (fakes.count({"progress", key + "=" + std::to_string(values.first) + "," +
                                         std::to_string(values.second)}) > 0) {
          ++excused;
          continue;
        }
        out << " progress " << key << " not on the server;";
      }
      for (const std::string& item : held.items) {
        if (onServer.items.count(item) == 0 && fakes.count({"item", item}) == 0)
          out << " item " << item << " not on the server;";
      }
      // Score and name are single values, so they are compared for equality, again unless a fake
      // success covers the device's value.
      if (held.robotScore != onServer.robotScore &&
          fakes.count({"robot", std::to_string(held.robotScore)}) == 0) {
        out << " robot device=" << held.robotScore << " server=" << onServer.robotScore << ";";
      }
      if (held.name != onServer.name && fakes.count({"name", held.name}) == 0) {
        out << " name device=" << held.name << " server=" << onServer.name << ";";
      }
      return out.str();
    }();
  }
  Utils::SetCurrentDateSource(nullptr);
  return complaint;
}

class KillRestart : public ::testing::TestWithParam<int> {};

TEST_P(KillRestart, AKilledRunLosesNothingItRecorded) {
  // With the variable set this process is a child, and must not spawn children of its own.
  if (std::getenv("TAVOL_KILL_CHILD") != nullptr) GTEST_SKIP();
  engine::Log::SetConsoleEnabled(std::getenv("TAVOL_RELIABILITY_LOG") != nullptr);
  RecordingServer server;
  KillTotals totals;
  std::vector<std::uint64_t> seeds;
  if (const char* only = std::getenv("TAVOL_KILL_SEED")) {
    // Every shard would otherwise replay the same seed.
    if (GetParam() != 0) GTEST_SKIP() << "replaying one seed in shard 0";
    seeds.push_back(std::strtoull(only, nullptr, 10));
  } else {
    const int runs = KillRuns();
    // Shards get seed ranges that do not overlap: with 40 runs, shard 0 takes 1 to 40 and shard 1
    // takes 41 to 80.
    for (int i = 0; i < runs; ++i) seeds.push_back(static_cast<std::uint64_t>(GetParam() * runs + i + 1));
  }
  for (const std::uint64_t seed : seeds) {
    const std::string complaint = KillOneRun(seed, server, totals);
    ++totals.runs;
    if (!complaint.empty()) {
      ++totals.failures;
      ADD_FAILURE() << "seed " << seed << ": " << complaint << "\n  replay: TAVOL_KILL_SEED=" << seed
                    << " build/tests/reliability/reliability_tests --gtest_filter='*KillRestart.*'";
    }
  }
  engine::Log::SetConsoleEnabled(true);
  std::uint64_t injected = 0;
  // Starts at 1 to leave the entry at index 0 out of the injected faults.
  for (std::size_t k = 1; k < server.FaultCounts().size(); ++k) injected += server.FaultCounts()[k];
  std::cout << "[reliability] kill shard " << GetParam() << ": runs=" << totals.runs
            << " killed-before-the-database-existed=" << totals.killedBeforeADatabase
            << " requests=" << server.Requests() << " faults=" << injected
            << " invariant-failures=" << totals.failures << std::endl;
}

// Range leaves out its end, so the shards are 0 to 5.
INSTANTIATE_TEST_SUITE_P(Shards, KillRestart, ::testing::Range(0, kShards));

}  // namespace
}  // namespace reliability
