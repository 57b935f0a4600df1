// A classroom's lesson start against two tavol-server programs in one run: 30 and 300 simulated tablets
// (tests/classroom: the game's two HTTP clients per tablet, configured as the game configures them; the
// status probe, login by code, the student's data, the home screen's calls, the catalogue's files with
// resumed ranges, a played slot's uploads), every tablet starting at one barrier. Per side: p50, p99 and
// the slowest latency, the answers after the game's 10 s time-out, the answers that were not what the game
// expects, the lessons that ended and the writes missing afterwards; then the ratios. Measured, never
// asserted.
//
//   tavol_classroom_bench [--server PATH] [--before PATH] [--devices 30,300] [--postgres] [--by-call]
//
// --server: the program measured (default: the build's tavol-server); --before: the one it is compared with
// (default $TAVOL_BENCH_BEFORE when set, else none); --postgres: both on a throwaway
// PostgreSQL cluster started for the run (default SQLite files); --by-call: the figures of each call too.
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/classroom/Classroom.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kGameTimeOutMs = 10000;
// The other build's server, when $TAVOL_BENCH_BEFORE names one.
std::string DefaultBefore() {
  const char* other = std::getenv("TAVOL_BENCH_BEFORE");
  return other && std::filesystem::exists(other) ? other : "";
}

struct Side {
  std::string name;
  std::string program;
};

struct Figures {
  classroom::LatencySummary all;
  std::map<std::string, classroom::LatencySummary> byCall;
  int lessons = 0;
  std::size_t missing = 0;
  double wall = 0;
  std::string failure;  // set when the side could not run
};

Figures RunSide(const Side& side, int devices) {
  Figures f;
  testsupport::TempDir dir;
  classroom::ClassroomServer server(dir.path(), side.program);
  if (!server.Start(devices, f.failure)) return f;
  classroom::ClassroomOptions options;
  // 300 tablets: ten to a polling thread (each still with its own two clients).
  options.devicesPerThread = devices >= 100 ? 10 : 1;
  options.deadlineSeconds = 240;
  const auto result = classroom::RunClassroom(server, devices, options);
  f.all = classroom::Summarize(result.requests, kGameTimeOutMs);
  std::map<std::string, std::vector<classroom::RequestRecord>> calls;
  for (const auto& r : result.requests) calls[r.call].push_back(r);
  for (const auto& [call, records] : calls) f.byCall[call] = classroom::Summarize(records, kGameTimeOutMs);
  f.lessons = result.devicesFinished;
  f.missing = classroom::MissingWrites(server, result.writes).size();
  f.wall = result.wallSeconds;
  server.Stop();
  return f;
}

void PrintRow(const std::string& label, const classroom::LatencySummary& s) {
  std::cout << std::left << std::setw(34) << label << std::right << std::fixed << std::setprecision(1)
            << std::setw(7) << s.count << std::setw(10) << s.p50 << std::setw(10) << s.p99 << std::setw(10)
            << s.max << std::setw(9) << s.overTimeOut << std::setw(8) << s.notOk;
}

std::string Ratio(double before, double after) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1);
  if (after <= 0) return "-";
  text << before / after << "x";
  return text.str();
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const int n = std::atoi(item.c_str());
    if (n > 0) values.push_back(n);
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  std::cout << std::unitbuf;  // each row as soon as it is measured
  Side after{"after", TAVOL_SERVER_EXECUTABLE};
  Side before{"before", DefaultBefore()};
  std::vector<int> counts = {30, 300};
  bool byCall = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " necesita un valor\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--server") {
      after.program = value();
    } else if (arg == "--before") {
      before.program = value();
    } else if (arg == "--devices") {
      counts = ParseList(value());
    } else if (arg == "--postgres") {
      ::setenv("TAVOL_TEST_STORE", "postgresql", 1);  // TestDatabase starts a cluster for this process
    } else if (arg == "--by-call") {
      byCall = true;
    } else {
      std::cerr << "uso: tavol_classroom_bench [--server PATH] [--before PATH] [--devices 30,300] "
                   "[--postgres] [--by-call]\n";
      return 2;
    }
  }
  std::vector<Side> sides;
  for (const Side& s : {before, after}) {
    if (s.program.empty()) continue;
    if (!std::filesystem::exists(s.program)) {
      std::cerr << "no existe el programa " << s.program << "\n";
      return 2;
    }
    sides.push_back(s);
  }
  const char* store = std::getenv("TAVOL_TEST_STORE");
  std::cout << "store: " << (store ? "PostgreSQL" : "SQLite") << "\n";
  for (const Side& s : sides) std::cout << s.name << ": " << s.program << "\n";
  int failures = 0;
  for (const int devices : counts) {
    std::map<std::string, Figures> figures;
    std::cout << "\n"
              << devices << " tablets\n"
              << std::left << std::setw(34) << "side" << std::right << std::setw(7) << "n" << std::setw(10)
              << "p50 ms" << std::setw(10) << "p99 ms" << std::setw(10) << "max ms" << std::setw(9) << ">10s"
              << std::setw(8) << "not ok"
              << "  lessons  missing  wall s\n";
    for (const Side& side : sides) {
      Figures f = RunSide(side, devices);
      if (!f.failure.empty()) {
        std::cout << side.name << ": " << f.failure << "\n";
        ++failures;
        continue;
      }
      PrintRow(side.name, f.all);
      std::cout << std::setw(9) << f.lessons << "/" << devices << std::setw(8) << f.missing << std::setw(8)
                << std::setprecision(1) << f.wall << "\n";
      if (byCall) {
        for (const auto& [call, s] : f.byCall) {
          PrintRow("  " + call, s);
          std::cout << "\n";
        }
      }
      figures[side.name] = std::move(f);
    }
    if (figures.count("before") && figures.count("after")) {
      const auto& b = figures["before"].all;
      const auto& a = figures["after"].all;
      std::cout << "ratio before/after: p50 " << Ratio(b.p50, a.p50) << ", p99 " << Ratio(b.p99, a.p99)
                << ", max " << Ratio(b.max, a.max) << "; over 10 s " << b.overTimeOut << " -> "
                << a.overTimeOut << " of " << a.count << "\n";
    }
  }
  return failures == 0 ? 0 : 1;
}
