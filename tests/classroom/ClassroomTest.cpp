// A classroom against the real tavol-server program: 30 tablets start a lesson together (status probe,
// login by code, the student's data, the home screen's calls, the catalogue's files, a played slot's
// uploads), each with the game's own HTTP clients configured as the game configures them. Every answer
// must arrive within the game's time-out as the answer the game expects, and every write must be in the
// database afterwards; the second test does the same while slow and hostile clients run beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "backend/tests/TestDatabase.h"
#include "tests/classroom/Classroom.h"
#include "tests/classroom/RawClients.h"
#include "tests/support/TempDir.h"

namespace {

using classroom::ClassroomOptions;
using classroom::ClassroomResult;
using classroom::ClassroomServer;

constexpr int kDevices = 30;
constexpr double kGameTimeOutMs = 10000;
// Exchanges of one device's lesson: probe, login, data, two home calls, the manifest, each file it lists
// (the test catalogue's definitions and the pictures), and five uploads.
std::size_t ExchangesPerDevice(const ClassroomServer& server) {
  return 1 + 1 + 1 + 2 + 1 + server.contentFiles() + 5;
}

class Classroom : public ::testing::Test {
 protected:
  // $TAVOL_CLASSROOM_SERVER names another build's tavol-server to run the classroom against.
  void StartServer(const std::vector<std::string>& extraArgs = {}) {
    const char* other = std::getenv("TAVOL_CLASSROOM_SERVER");
    server = std::make_unique<ClassroomServer>(dir.path(), other && *other ? other : TAVOL_SERVER_EXECUTABLE);
    std::string error;
    const bool started = server->Start(kDevices, error, extraArgs);
    if (!started && !server->database().ok()) TAVOL_NEED_DATABASE(server->database());
    ASSERT_TRUE(started) << error;
  }

  // The run's failures, by call and reason, for the failure message.
  static std::string Failures(const ClassroomResult& result) {
    std::map<std::string, int> counts;
    for (const auto& r : result.requests) {
      if (!r.ok) ++counts[r.call + ": " + r.problem.substr(0, 120)];
    }
    std::ostringstream text;
    for (const auto& [what, n] : counts) text << "\n  " << n << " x " << what;
    return text.str();
  }

  static bool Ready() { return !IsSkipped() && !HasFatalFailure(); }

  static void ExpectWholeLesson(const ClassroomResult& result, const ClassroomServer& server) {
    const auto summary = classroom::Summarize(result.requests, kGameTimeOutMs);
    EXPECT_EQ(result.devicesFinished, kDevices) << Failures(result);
    EXPECT_EQ(summary.count, kDevices * ExchangesPerDevice(server));
    EXPECT_EQ(summary.notOk, 0u) << Failures(result);
    EXPECT_EQ(summary.overTimeOut, 0u) << "slowest " << summary.max << " ms";
    for (const auto& r : result.requests) {
      if (r.call.rfind("content", 0) != 0 && r.ok) {
        EXPECT_EQ(r.code, 1) << r.call;
      }
    }
    const auto missing = classroom::MissingWrites(server, result.writes);
    EXPECT_TRUE(missing.empty()) << missing.size() << " writes missing, first: " << missing.front();
    std::cout << "classroom of " << kDevices << ": " << summary.count << " exchanges in "
              << result.wallSeconds << " s, p50 " << summary.p50 << " ms, p99 " << summary.p99
              << " ms, slowest " << summary.max << " ms\n";
  }

  ClassroomOptions Options() const {
    ClassroomOptions options;
    options.deadlineSeconds = 40;  // a lesson takes a few seconds; a starved server ends here
    return options;
  }

  testsupport::TempDir dir;
  std::unique_ptr<ClassroomServer> server;
};

TEST_F(Classroom, ThirtyTabletsStartALessonTogetherAndEveryWriteIsKept) {
  StartServer();
  if (!Ready()) return;
  const ClassroomResult result = classroom::RunClassroom(*server, kDevices, Options());
  ExpectWholeLesson(result, *server);
  EXPECT_EQ(server->Stop(), 0);
}

TEST_F(Classroom, TheLessonAndTheStatusProbeSurviveSlowAndHostileClients) {
  // Short deadlines for a request's head and for idle connections, so that during the lesson the server
  // keeps cutting the dripping and idle connections and they keep coming back.
  StartServer({"--header-timeout", "1", "--idle-timeout", "1"});
  if (!Ready()) return;
  classroom::HostileClients::Options hostile;
  hostile.project = server->project();
  hostile.rangeFile = server->media().front().path;
  classroom::HostileClients attackers(server->port(), hostile);
  classroom::StatusProbe probe(server->port(), 0.1);
  attackers.Start();
  probe.Start();
  EXPECT_TRUE(attackers.WaitInPlace(20)) << "the slow connections could not all be opened";
  EXPECT_TRUE(attackers.WaitForDripsCut(20)) << "the server leaves requests whose head never ends open";

  const ClassroomResult result = classroom::RunClassroom(*server, kDevices, Options());
  probe.Stop();
  attackers.Stop();
  ExpectWholeLesson(result, *server);

  // The status probe on fresh connections: answered every time, within the game's time-out.
  ASSERT_FALSE(probe.answers().empty());
  double worst = 0;
  int failed = 0;
  for (const auto& a : probe.answers()) {
    worst = std::max(worst, a.ms);
    if (a.status != 200 || a.Code() != 1 || a.ms > kGameTimeOutMs) ++failed;
  }
  std::cout << "status probe: " << probe.answers().size() << " probes, worst " << worst << " ms\n";
  EXPECT_EQ(failed, 0) << "of " << probe.answers().size() << " probes; worst " << worst << " ms";

  const auto& report = attackers.report();
  EXPECT_GE(report.dripConnections, hostile.drippers);
  EXPECT_GE(report.idleConnections, hostile.idle);
  // Several ranges in one request: an answer (the whole file, one part or a refusal), never a hang.
  ASSERT_FALSE(report.multiRange.empty());
  for (const auto& a : report.multiRange) {
    EXPECT_TRUE(a.status == 200 || a.status == 206 || a.status == 416) << a.status << " " << a.head;
    EXPECT_FALSE(a.timedOut);
  }
  // A body over the limit is refused, before the whole of it is read.
  ASSERT_FALSE(report.oversized.empty());
  for (const auto& a : report.oversized) {
    EXPECT_TRUE(a.status == 413 || (a.status == 0 && a.closedEarly)) << a.status << " " << a.head;
    EXPECT_FALSE(a.timedOut);
  }
  // The registrations all get an answer the game reads: made, too many attempts, or the server busy.
  ASSERT_EQ(report.registrations.size(), static_cast<std::size_t>(hostile.registrations));
  int made = 0;
  for (const auto& a : report.registrations) {
    EXPECT_EQ(a.status, 200) << a.head;
    EXPECT_TRUE(a.Code() == 1 || a.Code() == -11 || a.Code() == -12) << a.body;
    made += a.Code() == 1 ? 1 : 0;
  }
  EXPECT_GT(made, 0);
  // The server is still serving, and goes down cleanly.
  const auto last =
      classroom::RawExchange(server->port(), "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 10);
  EXPECT_EQ(last.Code(), 1);
  EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
