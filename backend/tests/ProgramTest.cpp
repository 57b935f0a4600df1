// The tavol-server program itself: options, the listening line, SIGTERM, kill -9, admin commands.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::Call;
using backendtest::Reply;
using backendtest::RunProgram;
using backendtest::ServerProcess;
using backendtest::TestDatabase;

// The program's arguments plus those that put it on the test's database.
std::vector<std::string> With(const TestDatabase& db, std::vector<std::string> args) {
  for (const auto& a : db.ServerArgs()) args.push_back(a);
  return args;
}

int Admin(const testsupport::TempDir& dir, const TestDatabase& db, std::vector<std::string> args,
          std::string& out, const std::string& input = "") {
  std::vector<std::string> head = With(db, {"admin", "--data-dir", dir.path().string()});
  args.insert(args.begin(), head.begin(), head.end());
  std::string err;
  const int status = RunProgram(args, input, out, err);
  if (status != 0) out += err;
  return status;
}

TEST(Program, HelpAndBadOptions) {
  std::string out, err;
  EXPECT_EQ(RunProgram({"--help"}, "", out, err), 0);
  for (const char* option :
       {"--host", "--port", "--data-dir", "--database", "--content", "--public-url", "--smtp-url",
        "--mail-dir", "create-project", "create-students", "set-reinforcement", "reset-password", "backup"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(RunProgram({"--port", "70000"}, "", out, err), 2);
  EXPECT_EQ(RunProgram({"--no-such"}, "", out, err), 2);
  // Databases it cannot use: a clear message, exit status 1, and never the password.
  struct Case {
    const char* url;
    const char* said;
  };
  for (const Case& c :
       {Case{"mysql://x/y", "mysql"}, Case{"postgresql://tavol:s3creto-pw@127.0.0.1:1/tavol", "127.0.0.1"},
        Case{"postgresql://tavol@127.0.0.1:1/tavol?password=s3creto-pw", "127.0.0.1"},
        Case{"postgresql://127.0.0.1:1/tavol?pool_size=0", "pool_size"}}) {
    EXPECT_EQ(RunProgram({"--database", c.url, "--port", "0"}, "", out, err), 1) << c.url;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find("s3creto-pw"), std::string::npos) << err;
  }
}

TEST(Program, ServesOnAFreePortAndStopsGracefullyOnSigterm) {
  testsupport::TempDir dir;
  TestDatabase db(dir.path());
  TAVOL_NEED_DATABASE(db);
  ServerProcess server;
  ASSERT_TRUE(
      server.Start(With(db, {"--port", "0", "--data-dir", dir.path().string(), "--create-project", "p"}),
                   (dir / "err.log").string()));
  EXPECT_TRUE(std::regex_match(server.url(), std::regex(R"(http://127\.0\.0\.1:\d+/)"))) << server.url();
  EXPECT_EQ(Call(server.port(), "GET", "/").json["CODE"], 1);
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
  std::ifstream log(dir / "err.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("\"path\":\"/\""), std::string::npos) << text.str();
}

TEST(Program, AdminCommandsAndACallForANeverCreatedProject) {
  testsupport::TempDir dir;
  TestDatabase db(dir.path());
  TAVOL_NEED_DATABASE(db);
  std::string out;
  ASSERT_EQ(Admin(dir, db, {"create-project", "cole"}, out), 0) << out;
  ASSERT_EQ(Admin(dir, db, {"create-school", "cole", "CEIP Sol"}, out), 0) << out;
  const std::string school = out.substr(0, out.find('\n'));
  ASSERT_EQ(Admin(dir, db, {"create-teacher", school, "Pilar", "pilar@example.org"}, out, "clave-profe\n"), 0)
      << out;
  ASSERT_EQ(Admin(dir, db, {"create-students", school, "Marta", "Iker"}, out), 0) << out;
  std::istringstream lines(out);
  std::string code, id, name;
  lines >> code >> id >> name;
  EXPECT_EQ(code.size(), 12u);
  EXPECT_EQ(name, "Marta");
  ASSERT_EQ(Admin(dir, db, {"set-reinforcement", code, "slot_a:1", "slot_b:2"}, out), 0) << out;
  EXPECT_EQ(Admin(dir, db, {"set-reinforcement", code, "slot_a"}, out), 2);
  EXPECT_EQ(Admin(dir, db, {"create-school", "nunca", "X"}, out), 1);

  ServerProcess server;
  ASSERT_TRUE(
      server.Start(With(db, {"--port", "0", "--data-dir", dir.path().string()}), (dir / "err.log").string()));
  const Reply login = Call(server.port(), "GET", "/fenda/login/" + code + "/cole/dev");
  EXPECT_EQ(login.json["studentId"], id);
  const Reply refuerzos = Call(server.port(), "GET", "/fenda/getRefuerzosFenda/" + id + "/cole");
  EXPECT_EQ(refuerzos.json["REFUERZOS"].size(), 2u);
  // A project nobody created: the game's failure answer.
  const Reply never = Call(server.port(), "POST", "/users/registerFromApp",
                           {{"email", "a@b.es"}, {"password", "12345678"}, {"proyectId", "nunca"}});
  EXPECT_EQ(never.status, 200);
  EXPECT_NE(never.json["CODE"], 1);
  EXPECT_TRUE(never.json["MESSAGE"].is_string());

  // Reset a parent's password while the server runs; the backup is a working database.
  ASSERT_EQ(Call(server.port(), "POST", "/users/registerFromApp",
                 {{"email", "a@b.es"}, {"password", "12345678"}, {"proyectId", "cole"}})
                .json["CODE"],
            1);
  ASSERT_EQ(Admin(dir, db, {"reset-password", "cole", "a@b.es"}, out, "otra-clave-9\n"), 0) << out;
  EXPECT_EQ(
      Call(server.port(), "POST", "/users/loginFromApp",
           {{"email", "a@b.es"}, {"password", "otra-clave-9"}, {"proyectId", "cole"}, {"deviceId", "d"}})
          .json["CODE"],
      1);
  ASSERT_EQ(Admin(dir, db, {"backup", (dir / "copia.db").string()}, out), 0) << out;
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
  testsupport::TempDir other;
  std::string err;
  ASSERT_EQ(
      RunProgram({"admin", "--database", "sqlite:" + (dir / "copia.db").string(), "list-students", school},
                 "", out, err),
      0)
      << err;
  EXPECT_NE(out.find(code), std::string::npos);
}

// Each answered write is in the database even when the server is killed right after answering.
TEST(Program, KillNineBetweenTwoUploadsLosesNoAnsweredWrite) {
  testsupport::TempDir dir;
  TestDatabase db(dir.path());
  TAVOL_NEED_DATABASE(db);
  const std::vector<std::string> args =
      With(db, {"--port", "0", "--data-dir", dir.path().string(), "--create-project", "p"});
  ServerProcess server;
  ASSERT_TRUE(server.Start(args, (dir / "err.log").string()));
  const Reply reg = Call(server.port(), "POST", "/users/registerFromApp",
                         {{"email", "a@b.es"}, {"password", "12345678"}, {"proyectId", "p"}});
  const std::string player = reg.json["STUDENTS"][0]["studentId"];
  auto upload = [&](ServerProcess& s, const std::string& slot, int stars) {
    return Call(s.port(), "POST", "/fenda/saveProgress",
                {{"studentId", player},
                 {"proyectId", "p"},
                 {"robPoints", "1"},
                 {"success", std::to_string(stars)},
                 {"slotId", slot},
                 {"course", "1"},
                 {"comodines", "0"},
                 {"lastUpdate", "05/01/2026 10:00:00"}});
  };
  ASSERT_EQ(upload(server, "slot_1", 4).json["CODE"], 1);
  EXPECT_EQ(server.StopWith(SIGKILL), 128 + SIGKILL);

  ServerProcess second;
  ASSERT_TRUE(second.Start(args, (dir / "err.log").string()));
  ASSERT_EQ(upload(second, "slot_2", 6).json["CODE"], 1);
  EXPECT_EQ(second.StopWith(SIGKILL), 128 + SIGKILL);

  ServerProcess third;
  ASSERT_TRUE(third.Start(args, (dir / "err.log").string()));
  const Reply all = Call(third.port(), "GET", "/fenda/getAllData/" + player + "/p");
  ASSERT_EQ(all.json["progres"].size(), 2u) << all.json.dump();
  EXPECT_EQ(all.json["progres"][0]["stars"], 4);
  EXPECT_EQ(all.json["progres"][1]["stars"], 6);
}

}  // namespace
