// Hostile inputs against the game's storage, server client and catalogue downloads: damaged database
// files, misbehaving server answers, manifests that point outside the cache, downloads that are cut, stall
// or never end, and hostile text. Each gets a clear line, no crash and no lost or changed data.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/TextLimits.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/reliability/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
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
      {"never-ending body", TestHttpResponse::Endless()},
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

// Every regular file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::filesystem::path& root) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.insert(std::filesystem::relative(it->path(), root).generic_string());
  }
  return files;
}

// A small catalogue served over loopback, opened as the game opens its own: one cache folder deep inside
// a data folder, so a path that climbs out of it would land in a folder the test watches.
struct ServedCatalogue {
  ServedCatalogue() : source(root / "source") {
    source.AddDefinition("defs/slot_a", "Slot_SO", {"PRELOAD"}, R"({"name": "a"})");
    source.Add("premium/picture", "Texture", {"PREMIUM"}, testsupport::MakePng(8, 8));
    source.Add("premium/sound", "Texture", {"PREMIUM"}, std::string(13, 's'));
    source.Write();
    testsupport::ServeFolder(server, source.folder());
  }

  std::unique_ptr<engine::AssetCatalogue> Open(double timeoutSeconds = 10) {
    engine::AssetCatalogue::Options options;
    options.location = server.BaseUrl();
    options.cacheFolder = root / "data" / "game" / "asset-cache";
    options.fetch.requestTimeoutSeconds = timeoutSeconds;
    auto catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
    testsupport::StepUntil(world,
                           [&] { return catalogue->state() != engine::AssetCatalogue::State::Opening; });
    return catalogue;
  }

  bool Finish(const engine::AsyncOperationHandle& handle) {
    return testsupport::StepUntil(
        world, [&] { return handle.IsDone(); }, std::chrono::seconds(20));
  }

  std::string ReadSource(const std::string& key) const { return ReadBytes(source.FileOf(key)); }

  testsupport::TempDir root;
  testsupport::TestCatalogue source;
  testsupport::TestHttpServer server;
  engine::World world;
};

// A manifest whose paths climb out of the cache, are absolute or use backslashes, or whose sizes no file
// could have, is refused whole with a line naming the entry, and nothing is written anywhere but the
// cache folder (nor requested from the server).
TEST(HostileInput, AManifestPointingOutsideTheCacheIsRefusedAndNothingIsWrittenOutside) {
  struct Case {
    const char* name;
    const char* field;
    nlohmann::json value;
    const char* logged;
  };
  const std::string outside = "/tmp/tavol_escape_probe_" + std::to_string(::getpid());
  const std::vector<Case> cases = {
      {"parent segments", "file", "../../../escape.json", "bad file"},
      {"parent inside", "file", "files/../../../../escape.json", "bad file"},
      {"absolute", "file", outside, "bad file"},
      {"backslashes", "file", "files\\..\\..\\escape.json", "bad file"},
      {"drive letter", "file", "C:\\escape.json", "bad file"},
      {"encoded dots", "file", "%2e%2e/%2e%2e/escape.json", "bad file"},
      {"empty segment", "file", "files//escape.json", "bad file"},
      {"key climbing out", "key", "../../escape", "bad key"},
      {"hash as a path", "sha256", "../../../../../../../../../../../../../../../../../../../../../../escape",
       "bad sha256"},
      {"size over 1 GiB", "size", (1ull << 30) + 1, "size too large"},
      {"size near 2^64", "size", 18446744073709551615ull, "size too large"},
      {"negative size", "size", -1, "bad size"},
      {"size as text", "size", "13", "bad size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServedCatalogue served;
    nlohmann::json manifest = nlohmann::json::parse(served.source.ManifestText());
    manifest["assets"][1][c.field] = c.value;
    served.server.SetRoute("GET", "/manifest.json", TestHttpResponse::Json(manifest.dump()));
    const std::set<std::string> before = FilesBelow(served.root.path());
    engine::LogCapture logs;
    auto catalogue = served.Open();
    EXPECT_EQ(catalogue->state(), engine::AssetCatalogue::State::Failed);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "manifiesto mal formado"));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, c.logged));
    engine::AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PREMIUM");
    ASSERT_TRUE(served.Finish(download));
    EXPECT_FALSE(download.Succeeded());
    catalogue.reset();
    for (const std::string& file : FilesBelow(served.root.path())) {
      if (before.count(file) == 0) {
        EXPECT_EQ(file.rfind("data/game/asset-cache/", 0), 0u) << file << " written outside the cache";
      }
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    for (const auto& request : served.server.Requests()) {
      EXPECT_EQ(request.target, "/manifest.json") << "nothing else is asked for";
    }
  }
  // The boundary: exactly 1 GiB is a size a file may have.
  ServedCatalogue served;
  nlohmann::json manifest = nlohmann::json::parse(served.source.ManifestText());
  manifest["assets"][1]["size"] = 1ull << 30;
  served.server.SetRoute("GET", "/manifest.json", TestHttpResponse::Json(manifest.dump()));
  EXPECT_EQ(served.Open()->state(), engine::AssetCatalogue::State::Ready);
}

// A download that is missing, cut short, stalls mid-body, never ends, loops on redirects or has the wrong
// bytes fails with a line, leaves nothing in the cache (nor half-written in its tmp folder), and is
// fetched again, whole, at the next start once the server answers properly. A stall ends at the time-out;
// a body longer than the manifest's size is stopped as soon as it passes it.
TEST(HostileInput, BrokenDownloadsNeverReachTheCacheAndTheNextStartFetchesThemAgain) {
  struct Case {
    const char* name;
    std::function<TestHttpResponse(const std::string& good)> answer;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) { return TestHttpResponse::Text("not found", 404); },
       "HttpError 404"},
      {"cut short", [](const std::string& good) { return TestHttpResponse::Truncated(good); },
       "ConnectionError"},
      {"stalled mid-body", [](const std::string& good) { return TestHttpResponse::Stalled(good); },
       "TimedOut"},
      {"never ends", [](const std::string&) { return TestHttpResponse::Endless(); }, "TooLarge"},
      {"far larger than listed",
       [](const std::string& good) { return TestHttpResponse::Text(good + std::string(40u << 20, 'z')); },
       "TooLarge"},
      {"wrong bytes",
       [](const std::string& good) {
         std::string wrong = good;
         wrong[wrong.size() / 2] = static_cast<char>(wrong[wrong.size() / 2] ^ 0x5A);
         return TestHttpResponse::Text(wrong);
       },
       "el hash no coincide"},
      {"redirect loop",
       [](const std::string&) {
         return TestHttpResponse{302, "", "text/plain", {{"Location", "/files/premium/sound"}}};
       },
       "redirects followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServedCatalogue served;
    const std::string good = served.ReadSource("premium/sound");
    served.server.SetRoute("GET", "/files/premium/sound", c.answer(good));
    engine::LogCapture logs;
    {
      auto catalogue = served.Open(0.5);
      ASSERT_EQ(catalogue->state(), engine::AssetCatalogue::State::Ready);
      engine::AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PREMIUM");
      ASSERT_TRUE(served.Finish(download));
      EXPECT_FALSE(download.Succeeded());
      EXPECT_TRUE(
          logs.Contains(engine::LogLevel::Error, "No se ha podido descargar el asset: premium/sound"));
      EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, c.logged));
      const engine::AssetEntry& entry = *catalogue->manifest()->Find("premium/sound");
      EXPECT_FALSE(catalogue->cache().Contains(entry));
      EXPECT_TRUE(catalogue->cache().Contains(*catalogue->manifest()->Find("premium/picture")));
      EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), good.size());
    }
    for (const std::string& file : FilesBelow(served.root / "data")) {
      EXPECT_EQ(file.find("/tmp/"), std::string::npos) << file << " left half-written";
    }
    // Far less than a never-ending body: the client stopped reading as soon as it passed the size.
    EXPECT_LT(served.server.StreamedBytes(), 32u << 20);

    // The next start, with the server mended.
    served.server.SetRoute("GET", "/files/premium/sound", TestHttpResponse::Text(good));
    auto catalogue = served.Open();
    engine::AsyncOperationHandle again = catalogue->DownloadDependenciesAsync("PREMIUM");
    ASSERT_TRUE(served.Finish(again));
    EXPECT_TRUE(again.Succeeded());
    const engine::AssetEntry& entry = *catalogue->manifest()->Find("premium/sound");
    ASSERT_TRUE(catalogue->cache().Contains(entry));
    EXPECT_EQ(ReadBytes(catalogue->cache().PathFor(entry)), good);
    EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), 0u);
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

// Names sent by the server with SQL-looking text, quotes, control characters (a NUL among them) and odd
// Unicode are stored exactly as sent; a name longer than any name is refused and the one held is kept.
TEST(HostileInput, HostileNamesFromTheServerAreStoredExactly) {
  struct Case {
    const char* name;
    std::string sent;
    std::string stored;
  };
  const std::string longest(Tavol_Utils::TextLimits::kShortText, 'n');
  const std::vector<Case> cases = {
      {"sql", "Robert'); DROP TABLE Users;--", "Robert'); DROP TABLE Users;--"},
      {"quotes", "\" OR 1=1 -- '", "\" OR 1=1 -- '"},
      {"control characters", std::string("a\0b\x01\x1b[31m\r\n\t", 11),
       std::string("a\0b\x01\x1b[31m\r\n\t", 11)},
      {"format and direction", "%s%n \xE2\x80\xAE\xF0\x9F\x98\x80", "%s%n \xE2\x80\xAE\xF0\x9F\x98\x80"},
      {"as long as a name may be", longest, longest},
      {"longer than a name may be", longest + "n", "Ana"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestHttpServer server;
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
    server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"12/31/2099 10:00:00"})"));
    const nlohmann::json answer = {
        {"userData",
         {{"studentId", "S-1"},
          {"name", c.sent},
          {"surname", c.sent},
          {"lastUpdate", "12/31/2099 10:00:00"}}},
        {"CostumesEquipedByUser", {{"idUser", "S-1"}, {"cara", "cara_01"}, {"cuerpo", "cuerpo_01"}}}};
    server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(answer.dump()));
    testsupport::TempDir folder;
    Device device(folder.path(), server.BaseUrl());
    ASSERT_TRUE(device.Start());
    device.SignIn("03/02/2026 09:00:00");
    ASSERT_TRUE(device.Sync());
    ASSERT_TRUE(device.Settle());
    EXPECT_EQ(device.Read().name, c.stored);
    device.Stop();
    SQLite::Database raw((folder / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM Users WHERE idUserAtServer = 'S-1';").getInt(), 1);
    EXPECT_EQ(raw.execAndGet("PRAGMA integrity_check;").getString(), "ok");
  }
}

}  // namespace
}  // namespace reliability
