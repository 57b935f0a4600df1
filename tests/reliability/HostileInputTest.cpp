// Hostile inputs against the game's storage and server client: damaged database files, misbehaving server
// answers and hostile text. Each gets a clear line, no crash and no lost or changed data.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/reliability/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace reliability {
namespace {

using testsupport::TestHttpResponse;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole database of the game, made once, for the cases that damage a copy of it.
std::string GoodDatabaseBytes(const std::string& url) {
  testsupport::TempDir folder;
  {
    Device device(folder.path(), url);
    EXPECT_TRUE(device.Start());
    device.Stop();
  }
  return ReadBytes(folder / "data" / "database.db");
}

TEST(HostileInput, ADamagedDatabaseIsReportedAndLeftAsItIs) {
  testsupport::TestHttpServer server;
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  const std::string good = GoodDatabaseBytes(server.BaseUrl());
  ASSERT_GT(good.size(), 4096u);
  std::string flipped = good;
  for (std::size_t i = 100; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  struct Case {
    const char* name;
    std::string bytes;  // the file's contents; empty with `directory` for a folder in its place
    bool directory = false;
  };
  const std::vector<Case> cases = {
      {"not a database", std::string(8192, 'x')},
      {"truncated", good.substr(0, good.size() / 3)},
      {"bytes changed", flipped},
      {"header only", good.substr(0, 100)},
      {"a directory", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path path = folder / "data" / "database.db";
    std::filesystem::create_directories(path.parent_path());
    if (c.directory) {
      std::filesystem::create_directories(path / "inside");
    } else {
      std::ofstream(path, std::ios::binary) << c.bytes;
    }
    engine::LogCapture logs;
    {
      Device device(folder.path(), server.BaseUrl());
      EXPECT_TRUE(device.Start()) << "start-up goes on";
      EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[DatabaseManager] ERROR") ||
                  logs.Contains(engine::LogLevel::Error, "[StorageManager] ERROR"));
      // Reads fail with a database error, never with a crash.
      EXPECT_ANY_THROW(device.storage->GetAllUsersInfo());
      device.Stop();
    }
    if (c.directory) {
      EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    } else {
      EXPECT_EQ(ReadBytes(path), c.bytes) << "the file is left for whoever can repair it";
    }
  }
}

TEST(HostileInput, ADatabaseOfAnotherProgramIsNotTakenOver) {
  testsupport::TestHttpServer server;
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  testsupport::TempDir folder;
  const std::filesystem::path path = folder / "data" / "database.db";
  std::filesystem::create_directories(path.parent_path());
  {
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    other.exec("CREATE TABLE Users (id INTEGER, secret TEXT); INSERT INTO Users VALUES (1, 'keep me');");
  }
  engine::LogCapture logs;
  {
    Device device(folder.path(), server.BaseUrl());
    EXPECT_TRUE(device.Start());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "danada o incompleta"));
    device.Stop();
  }
  SQLite::Database other(path.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT secret FROM Users;").getString(), "keep me");
}

// Server answers that are huge, never end, loop or are not answers: the synchronisation ends with an
// error, the local player is untouched and its marks stay for the next time.
TEST(HostileInput, MisbehavingServerAnswersChangeNothingLocally) {
  struct Case {
    const char* name;
    TestHttpResponse answer;
  };
  TestHttpResponse redirect{302, "", "text/plain", {{"Location", "/fenda/getAllData/S-1/proj"}}};
  TestHttpResponse endless = TestHttpResponse::Truncated(std::string(64 << 10, '{'));
  const std::vector<Case> cases = {
      {"50 MB body", TestHttpResponse::Json("{\"userData\":{\"studentId\":\"S-1\",\"name\":\"" +
                                            std::string(50u << 20, 'a') + "\"}}")},
      {"announced longer than sent", endless},
      {"redirect loop", redirect},
      {"html", TestHttpResponse::Text("<html>502 Bad Gateway</html>", 200)},
      {"deeply nested", TestHttpResponse::Json(std::string(100000, '[') + std::string(100000, ']'))},
      {"another player",
       TestHttpResponse::Json(
           R"({"userData":{"studentId":"S-2","name":"Otro","lastUpdate":"12/31/2099 10:00:00"}})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestHttpServer server;
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":0})"));
    server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"12/31/2099 10:00:00"})"));
    server.SetRoute("GET", "/fenda/getAllData/*", c.answer);
    testsupport::TempDir folder;
    Device device(folder.path(), server.BaseUrl());
    ASSERT_TRUE(device.Start());
    device.SignIn("03/02/2026 09:00:00");
    device.storage->SaveProgressForSlot(1, 0, 1, "slot_a", 3, 2);
    ASSERT_TRUE(device.Settle());
    const DevicePlayer before = device.Read();
    ASSERT_TRUE(device.Sync());
    ASSERT_TRUE(device.Settle());
    EXPECT_EQ(device.synchro->GetStatus(), Tavol_Server::SynchroManager::tStatusForSynchro::ERROR);
    const DevicePlayer after = device.Read();
    EXPECT_EQ(after.progress, before.progress);
    EXPECT_EQ(after.name, "Ana");
    SQLite::Database raw((folder / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("SELECT notUploaded FROM Progress WHERE idSlot = 'slot_a';").getInt(), 1);
    device.Stop();
  }
}

// Names with SQL-looking text, quotes, control characters and odd Unicode are stored and read back
// exactly, and the tables stay as they were.
TEST(HostileInput, HostileNamesAreStoredExactly) {
  testsupport::TestHttpServer server;
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
  testsupport::TempDir folder;
  Device device(folder.path(), server.BaseUrl());
  ASSERT_TRUE(device.Start());
  device.SignIn("03/02/2026 09:00:00");
  const std::vector<std::string> names = {
      "Robert'); DROP TABLE Users;--", "\" OR 1=1 --", std::string("nul\0inside", 10),
      "tab\tnew\nline\r\x1b[31m",      "%s%n%x",       "\xF0\x9F\x98\x80 \xE2\x80\xAE reversed",
      std::string(10000, 'n'),
  };
  for (const std::string& name : names) {
    device.storage->SaveUserInfo(1, name, name, false, {"cara_01", "cuerpo_01"});
    const auto user = device.storage->GetUserInfo(1);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->name, name);
    EXPECT_EQ(user->surname, name);
  }
  ASSERT_TRUE(device.Settle());
  // Every upload carried the text as typed (the uploads run side by side, so in any order).
  std::vector<std::string> sent;
  for (const auto& request : server.RequestsTo("/fenda/saveAvatarData"))
    sent.push_back(request.FormFields()[2].second);
  std::vector<std::string> typed = names;
  std::sort(sent.begin(), sent.end());
  std::sort(typed.begin(), typed.end());
  EXPECT_TRUE(sent == typed);
  SQLite::Database raw((folder / "data" / "database.db").string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM Users;").getInt(), 1);
  EXPECT_EQ(raw.execAndGet("PRAGMA integrity_check;").getString(), "ok");
  device.Stop();
}

}  // namespace
}  // namespace reliability
