// Storage's uploads end to end: StorageManager on a real SQLite file in a temporary folder, sending through
// the real ServerManager (through ServerManagerUploader, as the application wires it) to a loopback server.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using engine::LogLevel;
using Tavol_Server::ServerManager;
using Tavol_Server::SynchroManager;
using Tavol_Storage::StorageManager;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::Utils;
using testsupport::TestHttpResponse;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kProgressFailed =
    "[StorageManager] ERROR: No se ha podido enviar la info de progreso al server: ";

// The commits in a database's write-ahead log: frames of the log's current generation (their salts match
// the header's) that end a transaction (their "size after commit" is not 0).
int WalCommits(const std::filesystem::path& database) {
  std::ifstream file(database.string() + "-wal", std::ios::binary);
  const std::vector<unsigned char> wal((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(wal[at]) << 24 | static_cast<std::uint32_t>(wal[at + 1]) << 16 |
           static_cast<std::uint32_t>(wal[at + 2]) << 8 | static_cast<std::uint32_t>(wal[at + 3]);
  };
  if (wal.size() < 32) return 0;
  const std::size_t frame = 24 + word(8);
  int commits = 0;
  for (std::size_t at = 32; at + frame <= wal.size(); at += frame) {
    if (word(at + 8) != word(16) || word(at + 12) != word(20)) break;
    if (word(at + 4) != 0) ++commits;
  }
  return commits;
}

Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}}};
  return defaults;
}

class StorageUploadEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
  }
  void TearDown() override {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
  }

  Tavol_Server::ServerManagerUploader uploader;

  // The real server client (its start-up probe answered) and storage on a new database file.
  void Create() {
    {
      engine::World::BuildScope scope(world);
      serverManager = &world.CreateObject("ServerManager").AddComponent<ServerManager>();
      serverManager->SetUrlAPI(server.BaseUrl());
      serverManager->SetProjectId("proj");
      serverManager->SetTimeOut(5);
      storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
      storage->uploader = &uploader;
      storage->defaultUserInfo = TestDefaults();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol-test", dir / "keys", false};
    }
    ASSERT_TRUE(RunUntil([] { return ServerManager::IsInitialized(); }));
  }

  // A parent account with one player whose server id is "S-1"; the device counts as connected.
  void SignIn() {
    Tavol_Server::RegisterStudent student;
    student.studentId = "S-1";
    student.name = "Ana";
    student.surname = "Gil";
    storage->OnUserLoggedIn("parent-1", "familia@example.org", "tok", "S-1", {student});
    storage->SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
  }

  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 10) {
    return testsupport::StepUntilAnswered(world, &serverManager->httpClient(), done, maxSeconds);
  }
  // Until every request was answered and every answer handled.
  void Settle() {
    ASSERT_TRUE(RunUntil(
        [&] { return serverManager->httpClient().Pending() == 0 && world.tasks().RunningCount() == 0; }));
  }

  // The game goes away (quit, or killed while answers are on the way) and starts again on the same
  // folder: new managers, the same database file and server.
  void Restart() {
    world.Destroy(storage->gameObject());
    world.Destroy(serverManager->gameObject());
    if (synchro != nullptr) world.Destroy(synchro->gameObject());
    world.Step();
    storage = nullptr;
    serverManager = nullptr;
    synchro = nullptr;
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
    Create();
    storage->SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
  }
  // A start-up synchronisation to its end; the server's date is `serverDate`.
  SynchroManager::tStatusForSynchro Sync(const std::string& serverDate) {
    server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":")" + serverDate + R"("})"));
    if (synchro != nullptr) {
      world.Destroy(synchro->gameObject());
      world.Step();
      SynchroManager::ResetForTests();
    }
    {
      engine::World::BuildScope scope(world);
      synchro = &world.CreateObject("Synchro").AddComponent<SynchroManager>();
    }
    synchro->Synchronize();
    Settle();
    return synchro->GetStatus();
  }
  std::string LocalDate() { return Text("SELECT lastUpdate FROM Users WHERE idUser = 1;").value_or(""); }

  int Int(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    return raw.execAndGet(sql).getInt();
  }
  std::optional<std::string> Text(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    SQLite::Column column = raw.execAndGet(sql);
    if (column.isNull()) return std::nullopt;
    return column.getString();
  }
  int ProgressMark(const std::string& slot) {
    return Int(
        "SELECT notUploaded FROM Progress WHERE idUser = 1 AND idArea = 0 AND idCurso = 2 AND idSlot = '" +
        slot + "';");
  }
  // The form fields of the only request sent to the path.
  Fields OnlyFormTo(const std::string& path) {
    const auto requests = server.RequestsTo(path);
    EXPECT_EQ(requests.size(), 1u) << path;
    return requests.empty() ? Fields{} : requests.front().FormFields();
  }

  engine::LogCapture logs;
  testsupport::TempDir dir;
  testsupport::TestHttpServer server;
  engine::World world;
  ServerManager* serverManager = nullptr;
  StorageManager* storage = nullptr;
  SynchroManager* synchro = nullptr;
};

TEST_F(StorageUploadEndToEndTest, ProgressWhileNotConnectedIsOnlyStored) {
  Create();
  ASSERT_TRUE(serverManager->IsOnline());
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  Settle();
  EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_a';"), 4);
  EXPECT_EQ(ProgressMark("slot_a"), 0);
  EXPECT_FALSE(Text("SELECT lastUpdate FROM Users WHERE idUser = 1;").has_value());
  EXPECT_TRUE(server.RequestsTo("/fenda/saveProgress").empty());
}

TEST_F(StorageUploadEndToEndTest, ProgressWhileConnectedButServerOfflineIsMarkedAndDated) {
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":0})"));
  Create();
  ASSERT_FALSE(serverManager->IsOnline());
  SignIn();
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  Settle();
  EXPECT_EQ(ProgressMark("slot_a"), 1);
  const auto lastUpdate = Text("SELECT lastUpdate FROM Users WHERE idUser = 1;");
  ASSERT_TRUE(lastUpdate.has_value());
  EXPECT_EQ(Utils::GetDateAsString(Utils::GetDateFromString(*lastUpdate)), *lastUpdate);
  EXPECT_TRUE(server.RequestsTo("/fenda/saveProgress").empty());
}

TEST_F(StorageUploadEndToEndTest, FailedProgressUploadMarksTheRowAndASuccessfulResendClearsIt) {
  // Each way an upload can fail keeps the row marked; saving the slot again with a good answer clears it.
  struct Case {
    const char* label;
    TestHttpResponse answer;
    const char* serverWarning;
    const char* message;  // the error text storage logs after its warning
  };
  const std::vector<Case> cases = {
      {"code 0", TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"lleno"})"),
       "[ServerManager] ATENCION: No se ha podido subir la info del progreso al server.", "lleno"},
      {"http 500", TestHttpResponse::Json(R"({"CODE":1})", 500),
       "[ServerManager] ATENCION: No se ha podido parsear la respuesta del SaveProgress.", nullptr},
      {"not json", TestHttpResponse::Text("<html>", 200),
       "[ServerManager] ATENCION: No se ha podido parsear la respuesta del SaveProgress.", "ERROR PARSEO"},
  };
  Create();
  SignIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string slot = std::string("slot_") + c.label;
    server.SetRoute("POST", "/fenda/saveProgress", c.answer);
    logs.Clear();
    storage->SaveProgressForSlot(1, 0, 2, slot, 3, 1);
    Settle();
    EXPECT_EQ(ProgressMark(slot), 1);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, c.serverWarning));
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, kProgressFailed));
    if (c.message != nullptr) {
      EXPECT_EQ(logs.CountExact(std::string(kProgressFailed) + c.message), 1);
    }

    server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":2})"));
    storage->SaveProgressForSlot(1, 0, 2, slot, 5, 1);
    Settle();
    EXPECT_EQ(ProgressMark(slot), 0);
    EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = '" + slot + "';"), 5);
  }
  // What went out: the progress form in its exact order, the player's server id, no area.
  const auto requests = server.RequestsTo("/fenda/saveProgress");
  ASSERT_EQ(requests.size(), 2 * cases.size());
  const Fields fields = requests.back().FormFields();
  ASSERT_EQ(fields.size(), 8u);
  const std::string date = fields[7].second;
  EXPECT_EQ(fields, (Fields{{"studentId", "S-1"},
                            {"proyectId", "proj"},
                            {"robPoints", "0"},
                            {"success", "5"},
                            {"slotId", "slot_not json"},
                            {"course", "2"},
                            {"comodines", "1"},
                            {"lastUpdate", date}}));
  EXPECT_EQ(Text("SELECT lastUpdate FROM Users WHERE idUser = 1;"), date);
}

TEST_F(StorageUploadEndToEndTest, FailedProgressUploadIsResentAndClearedByTheNextSynchronisation) {
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":-3,"MESSAGE":"no"})"));
  Create();
  SignIn();
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 3, 1);
  Settle();
  ASSERT_EQ(ProgressMark("slot_a"), 1);
  const std::string dated = Text("SELECT lastUpdate FROM Users WHERE idUser = 1;").value_or("");

  // Next start: the server now takes it, and its date equals the local one, so nothing is downloaded.
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1})"));
  server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                  TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":")" + dated + R"("})"));
  SynchroManager* synchronisation = nullptr;
  {
    engine::World::BuildScope scope(world);
    synchronisation = &world.CreateObject("Synchro").AddComponent<SynchroManager>();
  }
  ASSERT_EQ(synchronisation->GetStatus(), SynchroManager::tStatusForSynchro::AVAILABLE);
  synchronisation->Synchronize();
  Settle();
  EXPECT_EQ(synchronisation->GetStatus(), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  EXPECT_TRUE(server.RequestsTo("/fenda/getAllData/*").empty());
  EXPECT_EQ(ProgressMark("slot_a"), 0);
  const auto requests = server.RequestsTo("/fenda/saveProgress");
  ASSERT_EQ(requests.size(), 2u);
  // The resend carries the same row and the player's stored last update date.
  EXPECT_EQ(requests[1].FormFields(), requests[0].FormFields());
}

TEST_F(StorageUploadEndToEndTest, WonCostumeItemIsSentWithTheExactFormAndLosesItsMarkOnSuccess) {
  Create();
  SignIn();
  server.SetRoute("POST", "/fenda/saveAvatarElement", TestHttpResponse::Json(R"({"CODE":2,"MESSAGE":"x"})"));
  storage->SaveNewCostume(1, "gorro_07", 6);
  Settle();
  // "CODE" must be exactly 1 for this call.
  EXPECT_EQ(Int("SELECT notUploaded FROM CostumesAvailablesByUser WHERE idUser = 1 AND idCostumeItem = "
                "'gorro_07';"),
            1);
  EXPECT_EQ(logs.CountExact(
                "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el server: x"),
            1);

  server.SetRoute("POST", "/fenda/saveAvatarElement", TestHttpResponse::Json(R"({"CODE":1})"));
  storage->SaveNewCostume(1, "gafas_02", 5);
  Settle();
  EXPECT_EQ(Int("SELECT notUploaded FROM CostumesAvailablesByUser WHERE idCostumeItem = 'gafas_02';"), 0);
  const auto requests = server.RequestsTo("/fenda/saveAvatarElement");
  ASSERT_EQ(requests.size(), 2u);
  const Fields fields = requests[1].FormFields();
  ASSERT_EQ(fields.size(), 7u);
  const std::string date = fields[6].second;
  EXPECT_EQ(fields, (Fields{{"studentId", "S-1"},
                            {"proyectId", "proj"},
                            {"idCostumeItem", "gafas_02"},
                            {"equippedByDefault", "0"},
                            {"dateWhenAvaliable", date},
                            {"categorie", "5"},
                            {"lastUpdate", date}}));
  // The stored win, the form and the player's last update all carry the same date text.
  EXPECT_EQ(Text("SELECT dateWhenAvailable FROM CostumesAvailablesByUser WHERE idCostumeItem = 'gafas_02';"),
            date);
  EXPECT_EQ(Text("SELECT lastUpdate FROM Users WHERE idUser = 1;"), date);
  EXPECT_EQ(Utils::GetDateAsString(Utils::GetDateFromString(date)), date);
}

TEST_F(StorageUploadEndToEndTest, RobotSessionIsSentWithTheExactFormAndItsMarkFollowsTheAnswer) {
  Create();
  SignIn();
  server.SetRoute("POST", "/fenda/saveBotData", TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"no"})"));
  storage->SaveRobotSession(1, 2, 8, "slot_r", 12, {"slot_a", "slot_b"});
  Settle();
  const int firstSession = Int("SELECT idLastSession FROM Robot WHERE idUser = 1;");
  EXPECT_EQ(Int("SELECT notUploaded FROM RobotSessions WHERE idRobotSession = " +
                std::to_string(firstSession) + ";"),
            1);

  server.SetRoute("POST", "/fenda/saveBotData", TestHttpResponse::Json(R"({"CODE":1})"));
  logs.Clear();
  storage->SaveRobotSession(1, 2, 6, "", 13, {});
  Settle();
  const int secondSession = Int("SELECT idLastSession FROM Robot WHERE idUser = 1;");
  ASSERT_NE(secondSession, firstSession);
  EXPECT_EQ(Int("SELECT notUploaded FROM RobotSessions WHERE idRobotSession = " +
                std::to_string(secondSession) + ";"),
            0);

  const auto requests = server.RequestsTo("/fenda/saveBotData");
  ASSERT_EQ(requests.size(), 2u);
  const Fields first = requests[0].FormFields();
  const Fields second = requests[1].FormFields();
  ASSERT_EQ(first.size(), 6u);
  ASSERT_EQ(second.size(), 6u);
  // Course, reinforcement slot and session date are not sent.
  EXPECT_EQ(first, (Fields{{"studentId", "S-1"},
                           {"proyectId", "proj"},
                           {"robPoints", "12"},
                           {"success", "8"},
                           {"slotIdFailed", "[slot_a,slot_b]"},
                           {"lastUpdate", first[5].second}}));
  EXPECT_EQ(second, (Fields{{"studentId", "S-1"},
                            {"proyectId", "proj"},
                            {"robPoints", "13"},
                            {"success", "6"},
                            {"slotIdFailed", "[]"},
                            {"lastUpdate", second[5].second}}));
  const std::string date = second[5].second;
  EXPECT_EQ(
      Text("SELECT date FROM RobotSessions WHERE idRobotSession = " + std::to_string(secondSession) + ";"),
      date);
  EXPECT_EQ(Text("SELECT lastUpdate FROM Users WHERE idUser = 1;"), date);
  EXPECT_EQ(logs.CountExact("Hemos enviado la sesion del robot con fecha: " + date), 1);
}

// Every kind of local change is stored marked before it is sent: a run that ends while the answer is on
// the way (here the answer comes after the restart) loses nothing, and the next synchronisation sends it.
TEST_F(StorageUploadEndToEndTest, ChangesWhoseAnswerNeverArrivedAreSentByTheNextStart) {
  Create();
  SignIn();
  const TestHttpResponse late{200, R"({"CODE":1})", "application/json", {}, std::chrono::milliseconds(400)};
  server.SetRoute("POST", "/*", late);
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  storage->SaveNewCostume(1, "gorro_07", 6);
  storage->SaveUserInfo(1, "Ana", "Gil", true, {"cara_01", "cuerpo_01"});
  storage->SaveRobotSession(1, 2, 8, "slot_r", 12, {"slot_x"});
  EXPECT_EQ(ProgressMark("slot_a"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM CostumesAvailablesByUser WHERE idCostumeItem = 'gorro_07';"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM Users WHERE idUser = 1;"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM RobotSessions WHERE idUser = 1;"), 1);
  Restart();

  server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
  server.ClearRecords();
  EXPECT_EQ(Sync(LocalDate()), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  for (const char* path :
       {"/fenda/saveProgress", "/fenda/saveAvatarElement", "/fenda/saveAvatarData", "/fenda/saveBotData"}) {
    EXPECT_EQ(server.RequestsTo(path).size(), 1u) << path;
  }
  EXPECT_EQ(ProgressMark("slot_a"), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE notUploaded = 1;"), 0);
  EXPECT_EQ(Int("SELECT notUploaded FROM Users WHERE idUser = 1;"), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM RobotSessions WHERE notUploaded = 1;"), 0);
  // Sent again: nothing left to send.
  server.ClearRecords();
  Restart();
  Sync(LocalDate());
  EXPECT_TRUE(server.RequestsTo("/fenda/save*").empty());
}

// A failed upload keeps its mark through later saves of the slot (also those made offline or by the
// session's steps) until a save's upload is confirmed.
TEST_F(StorageUploadEndToEndTest, LaterSavesOfAFailedSlotKeepItsMark) {
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1})", 500));
  Create();
  SignIn();
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 3, 2);
  Settle();
  ASSERT_EQ(ProgressMark("slot_a"), 1);
  storage->KeepProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  EXPECT_EQ(ProgressMark("slot_a"), 1);
  storage->SetConnectionType(AppConnectionType::NO_CONNECTION);
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 5, 2);
  EXPECT_EQ(ProgressMark("slot_a"), 1);
  Restart();
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1})"));
  server.ClearRecords();
  Sync(LocalDate());
  const auto sent = server.RequestsTo("/fenda/saveProgress");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].FormFields()[3], (std::pair<std::string, std::string>{"success", "5"}));
  EXPECT_EQ(ProgressMark("slot_a"), 0);
}

// An older upload's late confirmation must not clear the mark of a newer state whose upload failed.
TEST_F(StorageUploadEndToEndTest, ALateConfirmationOfAnOlderStateLeavesTheNewerOneMarked) {
  Create();
  SignIn();
  server.SetHandler("POST", "/fenda/saveProgress", [](const testsupport::RecordedRequest& request) {
    for (const auto& [key, value] : request.FormFields()) {
      if (key == "success" && value == "3") {
        return TestHttpResponse{200, R"({"CODE":1})", "application/json", {}, std::chrono::milliseconds(300)};
      }
    }
    return TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"no"})");
  });
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 3, 2);
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  Settle();
  ASSERT_EQ(server.RequestsTo("/fenda/saveProgress").size(), 2u);
  EXPECT_EQ(ProgressMark("slot_a"), 1);
  EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_a';"), 4);
}

// The daily penalty does not beat newer data from another device: the server's score is downloaded
// and nothing of this device's stale robot row is sent.
TEST_F(StorageUploadEndToEndTest, APenaltyBeforeTheSynchronisationLosesToNewerServerData) {
  Create();
  SignIn();
  storage->SaveRobotSession(1, 2, 8, "slot_r", 30, {});
  Settle();
  const std::string before = LocalDate();
  storage->UpdateRobotScore(1, 25);  // the penalty
  EXPECT_EQ(LocalDate(), before);
  server.SetRoute("GET", "/fenda/getAllData/*",
                  TestHttpResponse::Json(R"({"userData":{"studentId":"S-1","points":44,"name":"Ana",
                      "surname":"Gil","lastUpdate":"12/31/2099 10:00:00"}})"));
  server.ClearRecords();
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  EXPECT_EQ(storage->GetRobotData(1)->score, 44);
  EXPECT_TRUE(server.RequestsTo("/fenda/updateRobotScore").empty());
  EXPECT_TRUE(server.RequestsTo("/fenda/saveBotData").empty());

  // When the server's data is not newer, the synchronisation sends the lowered score.
  storage->UpdateRobotScore(1, 40);
  server.ClearRecords();
  Sync(LocalDate());
  const auto sent = server.RequestsTo("/fenda/updateRobotScore");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Int("SELECT notUploaded FROM Robot WHERE idUser = 1;"), 0);
}

// Server lists with a won item twice and a from-start item listed as won: the replacement is whole,
// the items from the start stay so, and the start-up's synchronisation finishes.
TEST_F(StorageUploadEndToEndTest, ServerListsWithDuplicatesReplaceThePlayerWhole) {
  Create();
  SignIn();
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({
      "userData":{"studentId":"S-1","points":7,"name":"Ana","surname":"Gil","lastUpdate":"12/31/2099 10:00:00"},
      "progres":[{"slotId":"srv","course":1,"stars":4,"comodines":1,"areaId":0}],
      "CostumesEquipedByUser":{"idUser":"S-1","cara":"cara_01","cuerpo":"cuerpo_01","gorro":"gorro_07"},
      "CostumesAvailablesByUser":[
        {"idUser":"S-1","idCostumeItem":"gorro_07","dateWhenAvaliable":"03/07/2024 10:00:00","categorie":6},
        {"idUser":"S-1","idCostumeItem":"gorro_07","dateWhenAvaliable":"03/07/2024 10:00:00","categorie":6},
        {"idUser":"S-1","idCostumeItem":"cara_01","dateWhenAvaliable":"03/07/2024 10:00:00","categorie":0}]})"));
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  EXPECT_EQ(LocalDate(), "12/31/2099 10:00:00");
  EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'srv';"), 4);
  EXPECT_EQ(
      Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = 1 AND idCostumeItem = 'gorro_07';"),
      1);
  EXPECT_EQ(Int("SELECT availableFromStart FROM CostumesAvailables WHERE idCostumeItem = 'cara_01';"), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesEquippedByUser WHERE idUser = 1;"), 3);
  // A reset later keeps the items from the start.
  storage->ResetUserDataToDefaults(1);
  Settle();
  EXPECT_EQ(
      Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = 1 AND idCostumeItem = 'cara_01';"),
      1);
}

// An all-data answer about another player is refused: nothing is written and the player's marks stay.
TEST_F(StorageUploadEndToEndTest, AnAllDataAnswerAboutAnotherPlayerIsRefused) {
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":0})"));
  Create();
  SignIn();
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  Settle();
  server.SetRoute("GET", "/fenda/getAllData/*",
                  TestHttpResponse::Json(R"({"userData":{"studentId":"S-9","points":7,"name":"Otro",
                      "surname":"X","lastUpdate":"12/31/2099 10:00:00"}})"));
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1})"));
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::ERROR);
  EXPECT_TRUE(
      logs.Contains(LogLevel::Error, "[StorageManager] ERROR: Los datos del server son de otro alumno"));
  EXPECT_EQ(Text("SELECT name FROM Users WHERE idUser = 1;"), "Ana");
  EXPECT_EQ(Int("SELECT count(*) FROM Users;"), 1);
  // The upload step still ran and sent the marked row.
  EXPECT_EQ(server.RequestsTo("/fenda/saveProgress").size(), 2u);
  EXPECT_EQ(ProgressMark("slot_a"), 0);
}

// A resent won item carries the day the player won it, not the catalogue row's date.
TEST_F(StorageUploadEndToEndTest, AResentWonItemCarriesThePlayersOwnDate) {
  server.SetRoute("POST", "/fenda/saveAvatarElement", TestHttpResponse::Json(R"({"CODE":0})"));
  Create();
  SignIn();
  storage->databaseManager().SaveNewCostumeItemForUser(1, "gorro_07", 6, "03/07/2024 10:05:40",
                                                       Tavol_Storage::DatabaseManager::Mark::Pending);
  // The catalogue row learns a later date (as when another player or the server lists the item).
  storage->databaseManager().SaveNewCostumeItemForUser(2, "gorro_07", 6, "05/01/2025 08:00:00");
  server.SetRoute("POST", "/fenda/saveAvatarElement", TestHttpResponse::Json(R"({"CODE":1})"));
  server.ClearRecords();
  Sync(LocalDate());
  const auto sent = server.RequestsTo("/fenda/saveAvatarElement");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].FormFields()[4],
            (std::pair<std::string, std::string>{"dateWhenAvaliable", "03/07/2024 10:05:40"}));
}

// Numbers from the server outside their ranges are left out, row by row; the rest of the answer is kept.
TEST_F(StorageUploadEndToEndTest, ServerNumbersOutsideTheirRangesAreLeftOut) {
  Create();
  SignIn();
  storage->SaveRobotSession(1, 2, 8, "slot_r", 30, {});
  Settle();
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({
      "userData":{"studentId":"S-1","points":-5,"name":"Ana","surname":"Gil","lastUpdate":"12/31/2099 10:00:00"},
      "progres":[{"slotId":"good","course":1,"stars":4,"comodines":1,"areaId":0},
                 {"slotId":"jokers","course":1,"stars":4,"comodines":-2147483648,"areaId":0},
                 {"slotId":"stars","course":1,"stars":-1,"comodines":1,"areaId":0},
                 {"slotId":"course","course":-3,"stars":1,"comodines":1,"areaId":0},
                 {"slotId":"huge","course":1,"stars":2000000000,"comodines":1,"areaId":0},
                 {"slotId":"","course":1,"stars":1,"comodines":1,"areaId":0}],
      "CostumesAvailablesByUser":[
        {"idUser":"S-1","idCostumeItem":"gorro_07","dateWhenAvaliable":"03/07/2024 10:00:00","categorie":6},
        {"idUser":"S-1","idCostumeItem":"raro","dateWhenAvaliable":"03/07/2024 10:00:00","categorie":99}]})"));
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  EXPECT_EQ(Int("SELECT count(*) FROM Progress;"), 1);
  EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'good';"), 4);
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idCostumeItem = 'gorro_07';"), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailables WHERE idCostumeItem = 'raro';"), 0);
  EXPECT_EQ(storage->GetRobotData(1)->score, 30);
}

// Stars and jokers past 32 bits are refused like INT_MAX, with the same error line, never stored cut to 0
// (or to their low bits); a row the device already holds for that slot keeps its numbers.
TEST_F(StorageUploadEndToEndTest, StarsAndJokersPast32BitsAreRefusedLikeIntMax) {
  struct Case {
    const char* name;   // also the slot's id
    const char* value;  // as the server writes it
    int stored;         // -1: refused
  };
  const std::vector<Case> cases = {
      {"valid", "7", 7},
      {"int_max", "2147483647", -1},
      {"int_max_plus_1", "2147483648", -1},
      {"two_32_plus_5", "4294967301", -1},
      {"two_40", "1099511627776", -1},
      {"minus_1", "-1", -1},
      {"two_64_minus_1", "18446744073709551615", -1},
      {"text_two_32_plus_5", "\"4294967301\"", -1},
      {"text_beyond_64_bits", "\"99999999999999999999999\"", -1},
      {"float_two_40", "1099511627776.0", -1},
      {"float_1e300", "1e300", -1},
  };
  Create();
  SignIn();
  std::string rows;
  for (const char* field : {"stars", "comodines"}) {
    for (const Case& c : cases) {
      // What the device held before: 3 stars and 2 jokers in every slot of the answer.
      storage->databaseManager().SaveProgress(1, 0, 1, std::string(field) + "_" + c.name, 3, 2,
                                              Tavol_Storage::DatabaseManager::Mark::Clear);
      const std::string stars = std::string(field) == "stars" ? c.value : "4";
      const std::string jokers = std::string(field) == "comodines" ? c.value : "1";
      rows += std::string(rows.empty() ? "" : ",") + R"({"slotId":")" + field + "_" + c.name +
              R"(","course":1,"stars":)" + stars + R"(,"comodines":)" + jokers + R"(,"areaId":0})";
    }
  }
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({
        "userData":{"studentId":"S-1","points":5,"name":"Ana","surname":"Gil","lastUpdate":"12/31/2099 10:00:00"},
        "progres":[)" + rows + "]}"));
  engine::LogCapture log;
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  for (const char* field : {"stars", "comodines"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field) + " " + c.name);
      const std::string slot = std::string(field) + "_" + c.name;
      const std::string refused =
          "[StorageManager] ERROR: Progreso del server fuera de rango; no se guarda: " + slot + " (";
      const auto progress = storage->databaseManager().GetProgress(1, 0, 1, slot);
      if (c.stored >= 0) {
        ASSERT_TRUE(progress.has_value());
        EXPECT_EQ(std::string(field) == "stars" ? progress->numExercisesCompleted : progress->numComodines,
                  c.stored);
        EXPECT_FALSE(log.Contains(engine::LogLevel::Error, refused));
        continue;
      }
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, refused));
      // The server's answer replaces the player's progress whole: the refused row is left out, never
      // written as 0.
      EXPECT_FALSE(progress.has_value());
      EXPECT_EQ(Int("SELECT count(*) FROM Progress WHERE idSlot = '" + slot +
                    "' AND (numExercisesSuccessful = 0 OR numComodines = 0);"),
                0);
    }
  }
}

// A player the server lists as wearing nothing (empty face and body) stays readable, in its default items.
TEST_F(StorageUploadEndToEndTest, APlayerTheServerDressesInNothingKeepsItsDefaultItems) {
  Create();
  SignIn();
  ASSERT_TRUE(storage->GetCurrentUserInfo().has_value());  // signed-in players are dressed at once
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({
      "userData":{"studentId":"S-1","points":0,"name":"Ana","surname":"Gil","lastUpdate":"12/31/2099 10:00:00"},
      "CostumesEquipedByUser":{"idUser":"S-1","cara":"","cuerpo":""}})"));
  EXPECT_EQ(Sync("12/31/2099 10:00:00"), SynchroManager::tStatusForSynchro::SYNCHRONIZED);
  const auto user = storage->GetCurrentUserInfo();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->name, "Ana");
  EXPECT_EQ(user->listCostumeItemsEquipped.size(), 2u);
}

}  // namespace

TEST_F(StorageUploadEndToEndTest, TheAnswersOfOneFrameAreJudgedAndWrittenInOneTransaction) {
  // Every answer's callback writes a row, as the uploads' mark clearing does. Answers that arrive in the
  // same frame are judged inside that frame's transaction, so their writes are one commit; a lone answer
  // commits by itself.
  struct Case {
    int answers;
    bool together;
  };
  const std::vector<Case> cases = {{1, false}, {2, true}, {3, true}, {6, true}};
  Create();
  SignIn();
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":2})"));
  const std::filesystem::path database = dir / "data" / "database.db";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Settle();
    std::vector<bool> inTransaction;
    for (int i = 0; i < c.answers; ++i) {
      serverManager->SaveProgress("S-1", 0, 1, "slot_" + std::to_string(i), 2, 0, "2027-01-04 10:00:00",
                                  [&, i](const Tavol_Server::ServerResponseSaveProgress& response) {
                                    EXPECT_FALSE(response.HasErrors());
                                    inTransaction.push_back(storage->databaseManager().InTransaction());
                                    storage->databaseManager().SaveProgress(
                                        1, 0, 2, "frame_" + std::to_string(i), 100 + i, 0);
                                  });
    }
    // Every answer has arrived before the frame that delivers them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (serverManager->httpClient().Finished() < static_cast<std::size_t>(c.answers) &&
           std::chrono::steady_clock::now() < deadline) {
      serverManager->httpClient().WaitForFinished(0.05);
    }
    ASSERT_EQ(serverManager->httpClient().Finished(), static_cast<std::size_t>(c.answers));
    const int commitsBefore = WalCommits(database);
    world.Step();
    ASSERT_EQ(inTransaction.size(), static_cast<std::size_t>(c.answers)) << "all judged in that frame";
    for (const bool inside : inTransaction) EXPECT_EQ(inside, c.together);
    EXPECT_EQ(WalCommits(database) - commitsBefore, c.together ? 1 : c.answers);
    EXPECT_EQ(Int("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'frame_" +
                  std::to_string(c.answers - 1) + "';"),
              100 + c.answers - 1);
  }
}
