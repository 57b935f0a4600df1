// The parent account through the real tavol executable, headless on virtual time, against a loopback
// account server started here that keeps its accounts in memory and answers as the protocol says: a
// parent registers on one device, logs in on a second, fresh device and finds the same players with
// their progress, logs out and the device is back to its default players (also while the server's
// log-out fails); refused logins and the forgotten-password panel.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using testsupport::RecordedRequest;
using testsupport::TestHttpResponse;

using testsupport::ExpectShots;
using ScriptRun = testsupport::TavolRun;

ScriptRun RunScript(const std::filesystem::path& dir, const std::string& script,
                    const std::string& serverUrl) {
  const char* size = std::getenv("TAVOL_E2E_SIZE");
  return testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script, dir,
      {size != nullptr ? size : "1280x800", dir, "--server-url " + serverUrl, script + ".log"});
}

std::string Field(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.FormFields())
    if (key == name) return value;
  return {};
}

// The account server: accounts by e-mail, each with the two players the registration creates.
class AccountServer {
 public:
  AccountServer() {
    http.SetFallback(TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
    http.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    http.SetHandler("POST", "/users/registerFromApp",
                    [this](const RecordedRequest& r) { return Register(r); });
    http.SetHandler("POST", "/users/loginFromApp", [this](const RecordedRequest& r) { return Login(r); });
    http.SetHandler("POST", "/users/newPass", [this](const RecordedRequest& r) {
      std::lock_guard<std::mutex> guard(lock_);
      return TestHttpResponse::Json(accounts_.count(Field(r, "email")) != 0
                                        ? R"({"CODE":1,"MESSAGE":"ok"})"
                                        : R"({"CODE":-9,"MESSAGE":"no"})");
    });
    http.SetHandler("GET", "/fenda/getAllData/*", [](const RecordedRequest& r) {
      const std::string id = r.PathSegments().at(2);
      return TestHttpResponse::Json(
          R"({"userData":{"studentId":")" + id +
          R"(","points":40,"name":"x","surname":"","zurdo":0,"lastUpdate":"01/02/2025 10:00:00"},
        "progres":[{"slotId":"slot_pri_ort_01","course":1,"stars":4,"comodines":2,"areaId":0}],
        "CostumesEquipedByUser":{"idUser":")" +
          id + R"(","cara":"item_cara_alegre","cuerpo":"item_cuerpo_claro"}})");
    });
  }

  testsupport::TestHttpServer http;

 private:
  static std::string Students(const std::string& account) {
    return R"([{"studentId":")" + account + R"(-1","name":"Jugador 1","surname":"","zurdo":0,"lastUpdate":""},
               {"studentId":")" +
           account + R"(-2","name":"Jugador 2","surname":"","zurdo":0,"lastUpdate":""}])";
  }
  TestHttpResponse Register(const RecordedRequest& r) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string email = Field(r, "email");
    if (accounts_.count(email) != 0) return TestHttpResponse::Json(R"({"CODE":-7,"MESSAGE":"en uso"})");
    const std::string id = "U" + std::to_string(accounts_.size() + 1);
    accounts_[email] = {id, Field(r, "password")};
    // The players are created wearing nothing.
    return TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok","USER":{"userId":")" + id + R"(","email":")" +
                                  email + R"(","token":"t-)" + id + R"(","lastStudentId":")" + id +
                                  R"(-1"},"STUDENTS":)" + Students(id) + R"(,"COSTUMES":[{"idUser":")" + id +
                                  R"(-1","cara":"","cuerpo":""},{"idUser":")" + id +
                                  R"(-2","cara":"","cuerpo":""}]})");
  }
  TestHttpResponse Login(const RecordedRequest& r) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = accounts_.find(Field(r, "email"));
    if (found == accounts_.end()) return TestHttpResponse::Json(R"({"CODE":-9,"MESSAGE":"no registrado"})");
    if (found->second.password != Field(r, "password"))
      return TestHttpResponse::Json(R"({"CODE":-10,"MESSAGE":"clave"})");
    const std::string& id = found->second.id;
    return TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok","USER":{"userId":")" + id + R"(","email":")" +
                                  found->first + R"(","token":"t-)" + id + R"(","lastStudentId":")" + id +
                                  R"(-2"},"STUDENTS":)" + Students(id) + "}");
  }

  struct Account {
    std::string id;
    std::string password;
  };
  std::mutex lock_;
  std::map<std::string, Account> accounts_;
};

class TavolAccountE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  AccountServer server;
};

TEST_F(TavolAccountE2E, RegisterThenLogInOnAFreshDeviceFindTheSamePlayersAndLogOutToTheDefaults) {
  const testsupport::TempDir first;
  const ScriptRun registered = RunScript(first.path(), "register.script", server.http.BaseUrl());
  ASSERT_EQ(registered.status, 0) << registered.log;
  ExpectShots(first.path(), {"register-error.png", "register-ready.png", "register-success.png"});
  // The password was sent once, to the registration, and is stored nowhere on the device.
  std::string database;
  ASSERT_TRUE(engine::ReadWholeFile(first / "data" / "database.db", database));
  EXPECT_EQ(database.find("clave-larga"), std::string::npos);
  // Nor in the program's log (the script runner's echo of the typed lines aside).
  std::istringstream lines(registered.log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[Script]") == std::string::npos) {
      EXPECT_EQ(line.find("clave-larga"), std::string::npos) << line;
    }
  }

  // The server's log-out fails from here on: the device still forgets the account.
  server.http.SetRoute("POST", "/users/logOut",
                       TestHttpResponse::Json(R"({"CODE":-1,"MESSAGE":"caido"})", 500));
  const testsupport::TempDir second;
  const ScriptRun logged = RunScript(second.path(), "login_logout.script", server.http.BaseUrl());
  ASSERT_EQ(logged.status, 0) << logged.log;
  ExpectShots(second.path(), {"login-logged-out.png", "login-logged-in.png"});
  // One all-data download per player, in the server's order.
  std::vector<std::string> downloads;
  for (const auto& request : server.http.RequestsTo("/fenda/getAllData/*"))
    downloads.push_back(request.PathSegments().at(2));
  EXPECT_EQ(downloads, (std::vector<std::string>{"U1-1", "U1-2"}));
  EXPECT_FALSE(server.http.RequestsTo("/users/logOut").empty());
  // Nothing of the account is left on the second device.
  SQLite::Database db((second / "data" / "database.db").string());
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM LoggedUser").getInt(), 0);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM Progress").getInt(), 0);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM Users WHERE idUserAtServer <> ''").getInt(), 0);
}

TEST_F(TavolAccountE2E, RefusedLoginsAndTheForgottenPasswordPanel) {
  const testsupport::TempDir first;
  ASSERT_EQ(RunScript(first.path(), "register.script", server.http.BaseUrl()).status, 0);
  const testsupport::TempDir dir;
  const ScriptRun run = RunScript(dir.path(), "login_messages.script", server.http.BaseUrl());
  ASSERT_EQ(run.status, 0) << run.log;
  ExpectShots(dir.path(), {"login-wrong-password.png", "login-unknown-email.png", "forgot-password.png",
                           "forgot-password-not-registered.png", "forgot-password-sent.png"});
  const auto asked = server.http.RequestsTo("/users/newPass");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(Field(asked[1], "email"), "padre@example.org");
}

}  // namespace
