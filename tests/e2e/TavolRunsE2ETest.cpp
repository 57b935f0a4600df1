// Runs of the real tavol executable on one data folder: the server named once on the command line (with
// its project) is the one the next runs talk to; an empty URL forgets it; with no server the game sends
// nothing and says so in one information line, while a server that cannot be reached keeps its error
// line. The log file stamps every line with the local time; the mouse wheel scrolls a list; a text field
// being edited shows its outline and a caret; tap-answer wrong on verb cards of three buttons a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The rectangle [x, y, width, height] (window pixels, y down) of the object at `path` in a dump.
std::optional<nlohmann::json> RectOf(const nlohmann::json& node, const std::string& path) {
  if (node.value("path", std::string()) == path && node.contains("rect")) return node["rect"];
  for (const char* list : {"children", "roots"}) {
    if (!node.contains(list)) continue;
    for (const auto& child : node[list]) {
      if (auto found = RectOf(child, path)) return found;
    }
  }
  return std::nullopt;
}

TEST_F(TavolRunsE2E, TheMouseWheelScrollsTheCostumeList) {
  const TavolRun first = Run("", "prepare.log");
  ASSERT_EQ(first.status, 0) << first.log;
  {
    // The selected player has won every accessory: beards, glasses, hats and extras.
    SQLite::Database db((dir / "data" / "database.db").string(), SQLite::OPEN_READWRITE);
    const char* items[][2] = {
        {"item_barba_pirata", "4"},  {"item_bigote_chef", "4"},    {"item_gafas_redondas", "5"},
        {"item_gafas_sol", "5"},     {"item_gafas_estrella", "5"}, {"item_gorro_pirata", "6"},
        {"item_gorro_corona", "6"},  {"item_gorro_mago", "6"},     {"item_gorro_gorra_roja", "6"},
        {"item_gorro_vaquero", "6"}, {"item_extra_perrito", "7"},  {"item_extra_varita", "7"}};
    for (const auto& [id, category] : items) {
      db.exec(std::string("INSERT INTO CostumesAvailables VALUES ('") + id + "', " + category +
              ", 0, '01/01/2025 10:00:00');");
      db.exec(std::string("INSERT INTO CostumesAvailablesByUser (idUser, idCostumeItem, equippedByDefault, "
                          "dateWhenAvailable) SELECT idUser, '") +
              id + "', 0, '01/01/2025 10:00:00' FROM Users WHERE currentSelected = 1;");
    }
  }
  const TavolRun run = testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / "costume_wheel.script", dir.path(),
      {.size = "1280x800", .screenshots = dir.path(), .logName = "wheel.log"});
  ASSERT_EQ(run.status, 0) << run.log;
  struct Step {
    double top, height, viewTop, viewHeight;
  };
  std::vector<Step> steps;
  for (const char* name : {"wheel-0.json", "wheel-1.json", "wheel-2.json"}) {
    std::ifstream in(dir / name);
    const nlohmann::json dump = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(dump.is_discarded()) << name;
    const auto content = RectOf(dump, "Costume/SafeArea/List/Viewport/Content");
    const auto view = RectOf(dump, "Costume/SafeArea/List/Viewport");
    ASSERT_TRUE(content && view) << name;
    steps.push_back({(*content)[1].get<double>(), (*content)[3].get<double>(), (*view)[1].get<double>(),
                     (*view)[3].get<double>()});
  }
  // At the reference size a canvas unit is a pixel: 60 a notch, no further than the list's ends.
  const double overflow = steps[0].height - steps[0].viewHeight;
  ASSERT_GT(overflow, 0);
  EXPECT_NEAR(steps[0].top, steps[0].viewTop, 0.5);  // the list's top showing
  const double down = std::min(180.0, overflow);
  EXPECT_NEAR(steps[1].top - steps[0].top, -down, 0.5);
  EXPECT_NEAR(steps[2].top - steps[1].top, std::min(120.0, down), 0.5);
}

TEST_F(TavolRunsE2E, AnEditedFieldShowsItsOutlineAndABlinkingCaretThatTheKeysMove) {
  const TavolRun run = testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / "caret.script", dir.path(),
      {.size = "1280x800", .screenshots = dir.path(), .logName = "caret.log"});
  ASSERT_EQ(run.status, 0) << run.log;
  testsupport::ExpectShots(dir.path(), {"caret-end.png", "caret-middle.png"});
}

// tap-answer wrong on verb-form cards whose rows have three buttons: one row wrong, the others right,
// within its time-out; then right.
TEST_F(TavolRunsE2E, AWrongAnswerOnAVerbCardWithThreeButtonsARowFillsEveryRow) {
  const TavolRun run = testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / "verb_wrong.script", dir.path(),
      {.size = "1280x800", .screenshots = dir.path(), .logName = "verbs.log"});
  ASSERT_EQ(run.status, 0) << run.log;
}

}  // namespace
