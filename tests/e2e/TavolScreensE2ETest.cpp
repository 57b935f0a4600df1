// The child's path through the real tavol executable, headless on virtual time, from its first screen:
// home, slot selection, a slot session and back, the music switch across a restart, a locked slot's
// download prompt, the parental gate, paging over a catalogue with a second page, and the school
// connection against a loopback school server started here. Each run starts from an empty data folder.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace {

using testsupport::ExpectShots;
using ScriptRun = testsupport::TavolRun;

ScriptRun RunScript(const std::filesystem::path& dir, const std::string& script,
                    const std::string& extra = {}) {
  return testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script,
                                     dir, {"1280x800", dir, extra, script + ".log"});
}

class TavolScreensE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  testsupport::TempDir dir;
};

TEST_F(TavolScreensE2E, FromStartThroughASlotSessionAndBackHomeWithTheSlotsProgress) {
  const ScriptRun run = RunScript(dir.path(), "child_path.script");
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"home.png", "slot-selection.png", "slot-selection-progress.png"});
  // The session's progress is in the player's database.
  SQLite::Database db((dir / "data" / "database.db").string());
  SQLite::Statement query(db, "SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_pri_ort_01'");
  ASSERT_TRUE(query.executeStep()) << run.log;
  EXPECT_GE(query.getColumn(0).getInt(), 2);
}

// The viewer's other two ways out reach the real slot selection: the prize panel and game over.
TEST_F(TavolScreensE2E, ThePrizePanelAndGameOverLeadBackToTheSlots) {
  for (const char* script : {"prize_to_slots.script", "game_over_to_slots.script"}) {
    const testsupport::TempDir runDir;
    const ScriptRun run = RunScript(runDir.path(), script);
    EXPECT_EQ(run.status, 0) << script << "\n" << run.log;
  }
}

TEST_F(TavolScreensE2E, TheMusicSwitchedOffStaysOffAfterARestart) {
  const ScriptRun first = RunScript(dir.path(), "sound_off.script");
  ASSERT_EQ(first.status, 0) << first.log;
  const ScriptRun second = RunScript(dir.path(), "sound_still_off.script");
  EXPECT_EQ(second.status, 0) << second.log;
}

TEST_F(TavolScreensE2E, ALockedSlotOpensTheDownloadPromptAndTheOthersStillOpen) {
  const ScriptRun run = RunScript(dir.path(), "locked_slot.script");
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"locked-slot-download.png"});
}

TEST_F(TavolScreensE2E, TheParentalGateCancelledGivesTheHomeScreenBack) {
  const ScriptRun run = RunScript(dir.path(), "gate.script");
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"parental-gate.png"});
}

TEST_F(TavolScreensE2E, ThirteenSlotsMakeTwoPagesThatSwipeAndTheLastSlotsPageComesBack) {
  // The bundled catalogue (eight spelling slots in the first course) with five more, copies of its first.
  const std::filesystem::path catalogue = testsupport::CopyCatalogueWithExtraSlots(
      TAVOL_E2E_CATALOGUE, dir / "catalogue", "curso_pri", "slot_pri_ort_01", 5);
  const ScriptRun run = RunScript(dir.path(), "paging.script", "--content \"" + catalogue.string() + "\"");
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"slot-selection-page1.png", "slot-selection-page2.png"});
}

// A device with a parent account connects to the school: the server knows the student by an id of its own,
// the disconnect panel shows the typed code, and after the disconnection home offers the login again.
TEST_F(TavolScreensE2E, TheDisconnectPanelShowsTheTypedCodeAndHomeOffersTheLoginAfterwards) {
  const ScriptRun first = RunScript(dir.path(), "prepare_home.script");
  ASSERT_EQ(first.status, 0) << first.log;
  {
    SQLite::Database db((dir / "data" / "database.db").string(), SQLite::OPEN_READWRITE);
    db.exec(
        "INSERT INTO LoggedUser (idUser, email, token) VALUES ('parent-1', 'familia@example.org', NULL);");
    db.exec("UPDATE Users SET idUserAtServer = 'S-' || idUser;");
  }
  testsupport::TestHttpServer server;
  server.SetFallback(testsupport::TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
  server.SetRoute("GET", "/fenda/login/*",
                  testsupport::TestHttpResponse::Json(
                      R"({"studentId":"st-000917","points":0,"lastUpdate":"01/02/2025 10:00:00"})"));
  server.SetRoute("GET", "/fenda/getAllData/*", testsupport::TestHttpResponse::Json(R"({
    "userData":{"studentId":"st-000917","name":"Lucía","surname":"Pérez","zurdo":0},"progres":[]})"));
  const ScriptRun run = RunScript(dir.path(), "school_code.script", "--server-url " + server.BaseUrl());
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"school-code.png", "school-disconnected-login.png"});
}

// The school server: status, student login, the student's data, reinforcement slots (log-out falls back).
TEST_F(TavolScreensE2E, AStudentConnectsByCodeSeesTheMarksAndDisconnects) {
  testsupport::TestHttpServer server;
  server.SetFallback(testsupport::TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
  server.SetRoute("GET", "/fenda/login/*",
                  testsupport::TestHttpResponse::Json(
                      R"({"studentId":"ABCD1234","points":12,"lastUpdate":"01/02/2025 10:00:00"})"));
  server.SetRoute("GET", "/fenda/getAllData/*", testsupport::TestHttpResponse::Json(R"({
    "userData":{"studentId":"ABCD1234","name":"Lucía","surname":"Pérez","zurdo":0},
    "progres":[{"slotId":"slot_pri_ort_01","course":1,"stars":3,"comodines":2,"areaId":0}],
    "CostumesEquipedByUser":{"idUser":"ABCD1234","cara":"item_cara_alegre","cuerpo":"item_cuerpo_claro",
      "traje":"item_traje_vestido_rojo","pelo":"item_pelo_largo_moreno"}})"));
  // Two slots of the first course and one of a course the home screen has no button for.
  server.SetRoute("GET", "/fenda/getRefuerzosFenda/*",
                  testsupport::TestHttpResponse::Json(R"({"CODE":1,"REFUERZOS":[
    {"slotId":"slot_pri_ort_01","course":1},{"slotId":"slot_pri_gra_01","course":1},{"slotId":"x","course":9}]})"));
  const ScriptRun run = RunScript(dir.path(), "school.script", "--server-url " + server.BaseUrl());
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"school-disconnected.png", "home-reinforcement.png", "school-connected.png"});
  // The code typed in lower case went to the login in upper case and to the data download as typed.
  const auto logins = server.RequestsTo("/fenda/login/*");
  ASSERT_FALSE(logins.empty());
  EXPECT_NE(logins[0].target.find("ABCD1234"), std::string::npos) << logins[0].target;
  bool downloadedAsTyped = false;
  for (const auto& request : server.Requests()) {
    if (request.path.find("/fenda/getAllData/abcd1234") != std::string::npos) downloadedAsTyped = true;
  }
  EXPECT_TRUE(downloadedAsTyped);
  // (The log-out call is not awaited by the panel: the run may end before it reaches the server.)
}

}  // namespace
