// Escape (the Android back key) through the real tavol executable, headless on virtual time, each script
// from an empty data folder: the panel in front closes first, else the screen goes back. The account
// screens and the forgotten-password panel, the delete-player confirmation, the content download prompt,
// a robot session while it loads and on its leave warning, and the robot's level-up message.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <string>

#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TavolRun;

bool HaveCatalogue() {
  return std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json");
}

TavolRun RunScript(const testsupport::TempDir& dir, const std::string& script) {
  return testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script,
                                     dir.path(), {.screenshots = dir.path(), .logName = script + ".log"});
}

class TavolBackKeyE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(TavolBackKeyE2E, ThePanelInFrontClosesFirstElseTheScreenGoesBack) {
  if (!HaveCatalogue()) GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  testsupport::TempDir dir;
  const TavolRun run = RunScript(dir, GetParam());
  EXPECT_EQ(run.status, 0) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Screens, TavolBackKeyE2E,
                         ::testing::Values("account.script", "delete_player.script", "download_prompt.script",
                                           "robot_leave.script"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '_');
                           return name;
                         });

TEST(TavolBackKeyRobotE2E, EscapeOnTheLevelUpMessageAcceptsItAndTheSessionGoesOn) {
  if (!HaveCatalogue()) GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  testsupport::TempDir dir;
  const TavolRun first = RunScript(dir, "robot_prepare.script");
  ASSERT_EQ(first.status, 0) << first.log;
  {
    // The selected player's robot one point below the next level (100), its last session yesterday and
    // today's score check done, so no penalty comes off and today's session is still there.
    SQLite::Database db((dir / "data" / "database.db").string(), SQLite::OPEN_READWRITE);
    db.exec(
        "INSERT OR REPLACE INTO Robot (idUser, score, idLastSession, dateLastSession, dateLastScoreCheck) "
        "SELECT idUser, 99, 0, strftime('%m/%d/%Y %H:%M:%S', 'now', 'localtime', '-1 day'), "
        "strftime('%m/%d/%Y %H:%M:%S', 'now', 'localtime') FROM Users WHERE currentSelected = 1;");
  }
  const TavolRun second = RunScript(dir, "robot_level_up.script");
  EXPECT_EQ(second.status, 0) << second.log;
}

}  // namespace
