/*
 * Runs the home scene's school panel against a loopback HTTP server whose answers each test
 * scripts, to check what the user is left with when connecting fails. The fixture points the
 * server manager at that server, loads the home scene, waits for the manager to be initialised and
 * opens the panel. A test then sets its routes, submits a code and steps the world until the panel
 * is no longer busy. The routes must be in place before the code is submitted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/account/HomeScene.h"
#include "app/account/SchoolConnectionController.h"
#include "app/core/AppManager.h"
#include "app/core/SpinnerController.h"
#include "app/server/ServerManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Tavol_Home::SchoolConnectionController;
using Tavol_Utils::AppConnectionType;
using testsupport::TestHttpResponse;

// The home screen's school panel against a loopback school server that misbehaves.
class SchoolPanelTest : public ::testing::Test {
 protected:
  SchoolPanelTest() {
    engine::Log::SetConsoleEnabled(false);
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Server::ServerManager::ResetForTests();
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    Tavol_Home::RegisterHomeScene(world);
    {
      engine::World::BuildScope scope(world);
      engine::GameObject& managers = world.CreateObject("Managers");
      managers.AddComponent<Tavol_Utils::AppManager>();
      world.DontDestroyOnLoad(managers);
      engine::GameObject& serverObject = world.CreateObject("ServerManager");
      manager = &serverObject.AddComponent<Tavol_Server::ServerManager>();
      manager->SetUrlAPI(server.BaseUrl());
      manager->SetProjectId("proj-1");
      // Far below the 1.5 s delay in the timeout test, so that login ends by timeout and not by
      // its late answer.
      manager->SetTimeOut(0.5);
      world.DontDestroyOnLoad(serverObject);
    }
    world.LoadScene("Home");
    RunUntil([] { return Tavol_Server::ServerManager::IsInitialized(); });
    panel = world.FindObjectOfType<SchoolConnectionController>(true);
    panel->Show();
    world.RunFor(0.5);
  }
  ~SchoolPanelTest() override {
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Server::ServerManager::ResetForTests();
  }
  // Steps the world together with the manager's HTTP client until `done` holds or the time limit
  // ends the wait. Tests assert on the result, so a panel that stays busy fails them instead of
  // hanging.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
    return testsupport::StepUntilAnswered(world, &manager->httpClient(), done, seconds);
  }
  void Connect(const std::string& code) {
    panel->inputCode.get()->SetText(code);
    panel->ClickConnect();
  }
  bool Shown(const engine::WeakRef<engine::GameObject>& object) const { return object.get()->activeSelf(); }

  // Declared before the world, so it is destroyed after it and outlives the manager that sends it
  // requests.
  testsupport::TestHttpServer server;
  engine::World world;
  Tavol_Server::ServerManager* manager = nullptr;
  SchoolConnectionController* panel = nullptr;
};

TEST_F(SchoolPanelTest, ALoginThatTimesOutShowsTheErrorPanelAndBackGivesAnEmptyCodeField) {
  TestHttpResponse slow = TestHttpResponse::Json(R"({"studentId":"ABCD1234"})");
  slow.delay = std::chrono::milliseconds(1500);
  server.SetRoute("GET", "/fenda/login/*", slow);
  Connect("abcd1234");
  Connect("abcd1234");  // a second tap sends nothing more
  // Checked before the world runs again: the spinner must start within the click itself.
  EXPECT_TRUE(panel->spinnerController.get()->IsSpinning());
  ASSERT_TRUE(RunUntil([this] { return !panel->busy(); }));
  EXPECT_EQ(server.RequestsTo("/fenda/login/*").size(), 1u);
  EXPECT_TRUE(Shown(panel->panelError));
  EXPECT_FALSE(Shown(panel->panelConnect));
  EXPECT_FALSE(panel->spinnerController.get()->IsSpinning());
  EXPECT_EQ(Tavol_Utils::AppManager::Instance()->ConnectionType, AppConnectionType::NO_CONNECTION);
  panel->ClickBackFromErrorPanel();
  EXPECT_TRUE(Shown(panel->panelConnect));
  EXPECT_EQ(panel->inputCode.get()->text(), "");
}

TEST_F(SchoolPanelTest, AnAcceptedLoginWhoseDataDownloadFailsChangesNothing) {
  server.SetRoute("GET", "/fenda/login/*", TestHttpResponse::Json(R"({"studentId":"ABCD1234"})"));
  // The login succeeds but the second request gets HTML where data is expected, so the attempt
  // breaks off between its two stages.
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Text("<html>oops</html>"));
  int logins = 0;
  panel->eventOnStudentLogIn.AddListener([&logins] { ++logins; });
  Connect("abcd1234");
  ASSERT_TRUE(RunUntil([this] { return !panel->busy(); }));
  EXPECT_TRUE(Shown(panel->panelError));
  // An accepted login alone must neither raise the event nor change the connection type; both
  // depend on the data as well.
  EXPECT_EQ(logins, 0);
  EXPECT_EQ(Tavol_Utils::AppManager::Instance()->ConnectionType, AppConnectionType::NO_CONNECTION);
  // The login went in upper case, the data download as typed.
  ASSERT_EQ(server.RequestsTo("/fenda/login/*").size(), 1u);
  EXPECT_NE(server.RequestsTo("/fenda/login/*")[0].target.find("/ABCD1234/"), std::string::npos);
  EXPECT_EQ(server.RequestsTo("/fenda/getAllData/abcd1234/*").size(), 1u);
}

TEST_F(SchoolPanelTest, ARefusedCodeShowsTheErrorPanel) {
  server.SetRoute("GET", "/fenda/login/*", TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"codigo malo"})"));
  engine::LogCapture log;
  // Two letters and two spaces, twice: eight characters, so the length check passes and the server
  // gets to refuse the code. The log must show it untrimmed, with both spaces before the full
  // stop.
  Connect("zz  zz  ");
  ASSERT_TRUE(RunUntil([this] { return !panel->busy(); }));
  EXPECT_TRUE(Shown(panel->panelError));
  EXPECT_TRUE(
      log.Contains("No se ha podido loguear al alumno con el codigo: zz  zz  . Info error: codigo malo"));
}

}  // namespace
