// Runs of the real tavol executable on one data folder: the server named once on the command line (with
// its project) is the one the next runs talk to; an empty URL forgets it; with no server the game sends
// nothing and says so in one information line, while a server that cannot be reached keeps its error
// line. The log file stamps every line with the local time.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using testsupport::TavolRun;

constexpr std::string_view kNoServerLine =
    "[ServerManager] No hay servidor configurado: el juego funciona sin conexion.";

int Occurrences(const std::string& text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

class TavolRunsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  TavolRun Run(const std::string& arguments, const std::string& logName) {
    return testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE,
                                       std::filesystem::path(TAVOL_E2E_SCRIPTS) / "home.script", dir.path(),
                                       {.extraArguments = arguments, .logName = logName});
  }
  testsupport::TempDir dir;
};

TEST_F(TavolRunsE2E, WithoutAServerNothingIsSentAndOneLineSaysSo) {
  const TavolRun run = Run("", "none.log");
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, kNoServerLine), 1) << run.log;
  EXPECT_EQ(Occurrences(run.log, "Error en la request"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "8080"), 0) << run.log;
}

TEST_F(TavolRunsE2E, AServerThatCannotBeReachedKeepsItsErrorLine) {
  const TavolRun run = Run("--server-url http://127.0.0.1:9/", "unreachable.log");
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, kNoServerLine), 0) << run.log;
  EXPECT_GE(Occurrences(run.log, "[ServerManager] Error en la request al server"), 1) << run.log;
}

TEST_F(TavolRunsE2E, TheServerGivenOnceIsTheOneTheNextRunsTalkToUntilForgotten) {
  testsupport::TestHttpServer server;
  server.SetFallback(testsupport::TestHttpResponse::Json(R"({"CODE":1})"));
  const TavolRun given = Run("--server-url " + server.BaseUrl() + " --project-id proj-7", "given.log");
  ASSERT_EQ(given.status, 0) << given.log;
  const std::size_t afterGiven = server.RequestCount();
  EXPECT_GE(afterGiven, 1u) << given.log;
  EXPECT_NE(given.log.find("El server esta en estado: ONLINE"), std::string::npos) << given.log;

  const TavolRun stored = Run("", "stored.log");
  ASSERT_EQ(stored.status, 0) << stored.log;
  EXPECT_GT(server.RequestCount(), afterGiven) << stored.log;  // the status probe went to the same server
  EXPECT_NE(stored.log.find("El server esta en estado: ONLINE"), std::string::npos) << stored.log;
  EXPECT_EQ(Occurrences(stored.log, kNoServerLine), 0) << stored.log;

  const std::size_t beforeForgetting = server.RequestCount();
  const TavolRun forgotten = Run("--server-url \"\"", "forgotten.log");
  ASSERT_EQ(forgotten.status, 0) << forgotten.log;
  EXPECT_EQ(Occurrences(forgotten.log, kNoServerLine), 1) << forgotten.log;
  const TavolRun after = Run("", "after.log");
  ASSERT_EQ(after.status, 0) << after.log;
  EXPECT_EQ(Occurrences(after.log, kNoServerLine), 1) << after.log;
  EXPECT_EQ(server.RequestCount(), beforeForgetting);
}

TEST_F(TavolRunsE2E, EveryLineOfTheLogFileStartsWithTheLocalTimeToTheMillisecond) {
  const auto logFile = dir / "tavol.log";
  const TavolRun run = Run("--log-file \"" + logFile.string() + "\"", "console.log");
  ASSERT_EQ(run.status, 0) << run.log;
  std::ifstream in(logFile);
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [IWE] .*)");
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  }
  EXPECT_GE(lines, 3);
  EXPECT_EQ(Occurrences(run.log, kNoServerLine), 1);  // the console's lines stay as they were
}

}  // namespace
