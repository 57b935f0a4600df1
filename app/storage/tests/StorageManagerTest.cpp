/*
 * Runs StorageManager through start-up, saves, sign-in, server updates and sign-out against an
 * SQLite file in a temporary folder and a loopback HTTP server. The fixture builds the manager in
 * a World, LoopbackUploader turns its uploads into form posts, and the answers come back through
 * callbacks while a test steps world and client together. Results are read from the manager's
 * getters and, over a second connection, from the database file. CreateServer has to come before
 * CreateStorage, and a restart is played by destroying the manager, resetting the static state and
 * creating it again over the same folders.
 */
#include "app/storage/StorageManager.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

#include <nlohmann/json.hpp>

namespace {

using Tavol_Storage::StorageManager;
using Tavol_Utils::AppConnectionType;
using testsupport::TestHttpResponse;

// Items are paired with the avatar part they dress, numbered as in kFields of PlayerForm: cara 0,
// cuerpo 1, pelo 3. The tests lean on the differences: player 1 wears two items by default, player
// 2 just cara_01, and gorro_07 is absent, so the device can know it only as a won item.
Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}, {"pelo_01", 3}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}},
                               {2, "Pablo", "", true, {"cara_01"}}};
  return defaults;
}

// Builds a successful server answer for one student. gorro_07 is both worn and listed as won,
// which makes it a known item although TestDefaults lacks it. Tests that need another situation
// change the returned copy or pass score 0, which leaves the stored robot score alone.
Tavol_Server::ServerResponseAllUserData AllData(const std::string& studentId, int robotScore) {
  Tavol_Server::ServerResponseAllUserData data(Tavol_Server::ServerResponseStatus::SUCCESS, std::nullopt, {},
                                               std::nullopt, {}, std::nullopt);
  data.studentId = studentId;
  data.robotScore = robotScore;
  data.name = "Alumna";
  data.surname = "Uno";
  data.zurdo = 1;
  data.lastUpdate = "03/07/2024 09:05:03";
  // Course 2, slot_s, 5 exercises completed. The last value is the area: this entry is looked up
  // under area 0, and a later one ending in 1 under area 1.
  data.listProgressData.emplace_back(2, "slot_s", 5, 1, 0);
  data.listCostumesEquipped = {"cara_01", "gorro_07"};
  Tavol_Server::CostumesAvailablesData won;
  won.idCostumeItem = "gorro_07";
  won.dateWhenAvailable = "03/01/2024 10:00:00";
  won.category = 6;
  data.listCostumesAvailablesByUsers.push_back(won);
  return data;
}

// A small server client over the engine's HTTP client, posting the upload forms to a loopback server and
// judging the answers the way the real client does ("CODE" > 0 or == 1, HTTP errors as network errors).
class LoopbackUploader : public Tavol_Storage::IStorageUploader {
 public:
  explicit LoopbackUploader(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  // Reported through IsOnline and nothing more. Post does not look at it, so with false here it is
  // the manager that has to hold its uploads back.
  bool online = true;
  // Public so that the fixture can step it along with the world and count pending requests. The
  // callbacks of sent forms are held here and not in the manager, so an answer can still arrive
  // after the manager is destroyed.
  engine::HttpClient http;

  bool IsOnline() const override { return online; }
  void SaveProgress(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                    const std::string& idSlot, int idCurso, int numComodines, const std::string& dateUpdate,
                    Callback callback) override {
    // Progress, robot session and robot score pass false to Post and accept a CODE above 0; player
    // data, won items, reset and log-out pass true and need exactly 1.
    Post("fenda/saveProgress",
         {{"studentId", studentCode},
          {"proyectId", "p"},
          {"robPoints", std::to_string(robotScore)},
          {"success", std::to_string(numSuccessfullExercises)},
          {"slotId", idSlot},
          {"course", std::to_string(idCurso)},
          {"comodines", std::to_string(numComodines)},
          {"lastUpdate", dateUpdate}},
         false, std::move(callback));
  }
  void SaveRobotSession(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                        const std::vector<std::string>& slots, const std::string& dateUpdate,
                        Callback callback) override {
    // The failed slots travel as one bracketed text without quotes: slots a and b give [a,b], and
    // an empty list gives []. The comma is added once joined has content, so none stands in front.
    std::string joined;
    for (const auto& slot : slots) joined += (joined.empty() ? "" : ",") + slot;
    Post("fenda/saveBotData",
         {{"studentId", studentCode},
          {"robPoints", std::to_string(robotScore)},
          {"success", std::to_string(numSuccessfullExercises)},
          {"slotIdFailed", "[" + joined + "]"},
          {"lastUpdate", dateUpdate}},
         false, std::move(callback));
  }
  void UpdateRobotScore(const std::string& studentCode, int robotScore, const std::string& dateUpdate,
                        Callback callback) override {
    Post("fenda/updateRobotScore",
         {{"studentId", studentCode}, {"puntos", std::to_string(robotScore)}, {"lastUpdate", dateUpdate}},
         false, std::move(callback));
  }
  void SavePlayerInfo(const std::string& id, const std::string& name, const std::string& surname,
                      bool leftHanded, const CostumeMap& costumes, const std::string& dateUpdate,
                      Callback callback) override {
    Post("fenda/saveAvatarData", PlayerForm(id, name, surname, leftHanded, costumes, dateUpdate), true,
         std::move(callback));
  }
  void SaveCostumeItemAvailableForUser(const std::string& id, const std::string& item, int category,
                                       const std::string& dateWhenAvailable, const std::string& dateUpdate,
                                       Callback callback) override {
    Post("fenda/saveAvatarElement",
         {{"studentId", id},
          {"idCostumeItem", item},
          {"equippedByDefault", "0"},
          {"dateWhenAvaliable", dateWhenAvailable},
          {"categorie", std::to_string(category)},
          {"lastUpdate", dateUpdate}},
         true, std::move(callback));
  }
  void ResetUserData(const std::string& id, const std::string& name, const std::string& surname,
                     bool leftHanded, const CostumeMap& costumes, const std::string& dateUpdate,
                     Callback callback) override {
    Post("fenda/resetUserData", PlayerForm(id, name, surname, leftHanded, costumes, dateUpdate), true,
         std::move(callback));
  }
  void LogOut(const std::string& idUser, const std::string& deviceId, Callback callback) override {
    Post("users/logOut", {{"userId", idUser}, {"deviceId", deviceId}}, true, std::move(callback));
  }

 private:
  // Shared by SavePlayerInfo and ResetUserData, so both send the same fields. A part appears in
  // the form when the costume map has an entry for it; an undressed part travels as an empty field
  // if its entry holds an empty text.
  static engine::HttpFormFields PlayerForm(const std::string& id, const std::string& name,
                                           const std::string& surname, bool leftHanded,
                                           const CostumeMap& costumes, const std::string& dateUpdate) {
    engine::HttpFormFields form = {{"studentId", id},
                                   {"nombre", name},
                                   {"apellido", surname},
                                   {"zurdo", leftHanded ? "1" : "0"},
                                   {"lastUpdate", dateUpdate}};
    // The position in this table is the part number that keys the costume map, so the order must
    // stay: 0 is cara, 5 gafas, 6 gorro. The won items in the tests use the same numbers as their
    // category.
    static const char* kFields[] = {"cara",  "cuerpo", "traje", "pelo",
                                    "barba", "gafas",  "gorro", "accesorio"};
    for (const auto& [part, item] : costumes) {
      // A part number outside 0 to 7 is dropped, because it would read beyond the eight names.
      if (part >= 0 && part < 8) form.emplace_back(kFields[part], item);
    }
    return form;
  }
  // A failed request, an unreadable body, an accepted code and a refused code each lead to one
  // callback and differ in the status and error data it receives.
  void Post(const std::string& path, const engine::HttpFormFields& form, bool codeMustBeOne,
            Callback callback) {
    // codeMustBeOne and callback are captured by value because Post returns before the answer is
    // there; the handler runs later, while a test steps the client.
    http.PostForm(baseUrl_ + path, form, 5, [codeMustBeOne, callback](const engine::HttpResult& result) {
      using Tavol_Server::ServerErrorData;
      using Tavol_Server::ServerResponse;
      using Tavol_Server::ServerResponseStatus;
      if (!result.Succeeded()) {
        callback(ServerResponse(ServerResponseStatus::NETWORK_ERROR, ServerErrorData(-1, result.error)));
        return;
      }
      // With exceptions switched off, parse returns a discarded value for malformed or empty text.
      // That is no object, so the next check turns it into PARSING_ERROR, as it does a valid array
      // or number.
      const auto json = nlohmann::json::parse(result.body, nullptr, false);
      if (!json.is_object()) {
        callback(ServerResponse(ServerResponseStatus::PARSING_ERROR, ServerErrorData(-1, "ERROR PARSEO")));
        return;
      }
      // A missing CODE reads as 0, which fails both acceptance rules.
      const int code = json.value("CODE", 0);
      const std::string message = json.value("MESSAGE", std::string());
      // CODE 2 shows the difference: it is refused when the code must be one and accepted
      // otherwise. 0 is refused and 1 accepted under both rules.
      if (codeMustBeOne ? code == 1 : code > 0) {
        callback(ServerResponse(ServerResponseStatus::SUCCESS, std::nullopt));
      } else {
        callback(ServerResponse(ServerResponseStatus::RESPONSE_ERROR, ServerErrorData(code, message)));
      }
    });
  }
  std::string baseUrl_;
};

class StorageManagerTest : public ::testing::Test {
 protected:
  // IsInitialized is static, so the manager keeps state outside the objects of a test. Resetting
  // before and after stops one test's ready state from reaching the next; TearDown runs while the
  // fixture's members still exist.
  void SetUp() override {
    StorageManager::ResetForTests();
    uploader.online = true;
  }
  void TearDown() override { StorageManager::ResetForTests(); }

  // May be called again within a test to play a restart: the data and key folders stay the same,
  // so the second manager finds what the first one stored. Tests check the result without stepping
  // the world, so start-up with ready-made default players has to be complete on return.
  StorageManager& CreateStorage() {
    // Start-up must see the folders, key options and default players set below, although
    // AddComponent has already returned by then. The scope therefore stays open until they are
    // filled in.
    engine::World::BuildScope scope(world);
    storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
    storage->defaultUserInfo = TestDefaults();
    storage->dataFolder = dir / "data";
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    // The flag is read at this moment, so calling CreateServer later does not affect a storage
    // that already exists. Without it the fixture hands over no uploader, even though the loopback
    // server is running.
    if (useUploader) storage->uploader = &uploader;
    return *storage;
  }

  // The storage's uploads go to the loopback server (online unless a test says otherwise).
  void CreateServer() { useUploader = true; }

  // Steps world and HTTP client together, because an answer needs both to reach the manager. The
  // tests take a false result to mean that done did not hold within maxSeconds.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 10) {
    return testsupport::StepUntilAnswered(world, &uploader.http, done, maxSeconds);
  }
  // Idle means that no request is waiting for its answer, which is also the case when none was
  // sent. Tests that expect no upload rely on that and ignore the result.
  bool RunUntilIdle() {
    return RunUntil([this] { return uploader.http.Pending() == 0; });
  }

  // Opens its own read-only connection for each query, so it sees what is committed to the file
  // and not what the manager's connection still holds in a transaction. The query must yield a
  // row, since execAndGet throws otherwise; NULL would read as 0.
  int Int(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    return raw.execAndGet(sql).getInt();
  }
  // Keeps NULL apart from a text, which Int cannot do for numbers: a player whose lastUpdate was
  // not set gives nullopt.
  std::optional<std::string> Text(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    SQLite::Column column = raw.execAndGet(sql);
    if (column.isNull()) return std::nullopt;
    return column.getString();
  }

  // Signs a student in, so player 1 has the server id "S-1" and the device counts as connected.
  void ConnectStudent() {
    storage->OnStudentLogIn("S-1", AllData("S-1", 7));
    storage->SetConnectionType(AppConnectionType::CONNECTED_TO_SCHOOL);
  }

  // Members are built in this order and destroyed in reverse. server must stand before uploader,
  // whose initialiser asks it for the base address, and dir before world, so the folder object
  // outlives the world that works in it.
  engine::LogCapture logs;
  testsupport::TempDir dir;
  testsupport::TestHttpServer server;
  engine::World world;
  LoopbackUploader uploader{server.BaseUrl()};
  bool useUploader = false;
  StorageManager* storage = nullptr;
};

TEST_F(StorageManagerTest, StartUpCreatesTheDatabaseAndReportsReady) {
  CreateStorage();
  EXPECT_TRUE(StorageManager::IsInitialized());
  EXPECT_TRUE(logs.Contains("Soy el storageManager y estoy en init!!!"));
  EXPECT_TRUE(logs.Contains("He creado la BBDD!!!"));
  EXPECT_TRUE(logs.Contains("StorageManager Inicializado!"));
  // A new database holds no signed-in account, so there is no connection, and the first default
  // player is the current one.
  EXPECT_EQ(storage->GetConnectionType(), AppConnectionType::NO_CONNECTION);
  EXPECT_EQ(storage->GetIdForCurrentUser(), 1);
}

// Stands in for a catalogue that delivers the default players after a while (virtual time).
engine::Task DeliverDefaultsLater(double seconds, bool withPlayers, Tavol_Storage::DefaultUser_SO* target) {
  // The parameters are copied into the coroutine, but target is a plain pointer, so the object
  // behind it has to live until the wait is over. Without players it is left as it was, which
  // plays a catalogue that could not be read.
  co_await engine::WaitForSeconds(seconds);
  if (withPlayers) *target = TestDefaults();
}

TEST_F(StorageManagerTest, ALoaderIsAwaitedBeforeTheDatabaseIsCreatedAndItsPlayersAreUsed) {
  for (const bool withPlayers : {true, false}) {
    SCOPED_TRACE(withPlayers ? "loader with players" : "loader without players");
    // Both clean-ups matter in the second round: a ready state left from the first would fail the
    // check at 1.9 seconds, and the old database.db would look like one created without players.
    StorageManager::ResetForTests();
    std::filesystem::remove_all(dir / "data");
    engine::LogCapture log;
    {
      engine::World::BuildScope scope(world);
      storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
      storage->defaultUserLoader = [withPlayers](Tavol_Storage::DefaultUser_SO* target) {
        return DeliverDefaultsLater(2.0, withPlayers, target);
      };
    }
    // The loader takes 2.0 virtual seconds. At 1.9 neither the ready state nor the file may exist;
    // 0.2 later, at 2.1, start-up must be over, in the round without players too.
    world.RunFor(1.9);
    EXPECT_FALSE(StorageManager::IsInitialized());
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "database.db"));
    world.RunFor(0.2);
    ASSERT_TRUE(StorageManager::IsInitialized());
    EXPECT_EQ(log.Contains(engine::LogLevel::Error, "[StorageManager] ERROR: No hay jugadores por defecto"),
              !withPlayers);
    // A definition without its costume items (the catalogue could not be read) creates no database: its
    // players could never be shown. The next start with the catalogue read creates it.
    EXPECT_EQ(std::filesystem::exists(dir / "data" / "database.db"), withPlayers);
    if (withPlayers) {
      EXPECT_EQ(storage->GetAllUsersInfo().size(), 2u);
      EXPECT_EQ(storage->GetIdForCurrentUser(), 1);
    } else {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[StorageManager] ERROR: No se crea la BBDD"));
    }
    // Both rounds use the same world, so this round's manager has to be gone before the next one
    // is added.
    world.Destroy(storage->gameObject());
    world.Step();
  }
}

TEST_F(StorageManagerTest, StoredAccountsSetTheConnectionTypeAndTheStudentWins) {
  CreateStorage();
  storage->databaseManager().InsertLoggedUser("parent-1", "familia@example.org", "tok");
  // A restart: the old manager is removed, the static state reset, and a new manager opens the
  // same folder. The connection type it then reports has to come from what was stored.
  world.Destroy(storage->gameObject());
  world.Step();
  StorageManager::ResetForTests();
  CreateStorage();
  EXPECT_EQ(storage->GetConnectionType(), AppConnectionType::REGISTERED_WITH_PARENTS);

  storage->OnStudentLogIn("S-1", AllData("S-1", 7));
  // The parent account is written after the student sign-in, so the expected result cannot simply
  // follow the account stored last.
  storage->databaseManager().InsertLoggedUser("parent-1", "familia@example.org", "tok");
  world.Destroy(storage->gameObject());
  world.Step();
  StorageManager::ResetForTests();
  CreateStorage();
  EXPECT_EQ(storage->GetConnectionType(), AppConnectionType::CONNECTED_TO_SCHOOL);
}

TEST_F(StorageManagerTest, DamagedDatabaseAtStartUpIsLoggedLeftAloneAndStartUpGoesOn) {
  std::filesystem::create_directories(dir / "data");
  // These 3000 equal bytes lack the header text that opens an SQLite file, so start-up finds a
  // file that exists but is no database.
  const std::string garbage(3000, '\x13');
  { std::ofstream(dir / "data" / "database.db", std::ios::binary) << garbage; }
  // The stream above lives in its own block, so the bytes are flushed and the file is closed
  // before the manager opens it.
  CreateStorage();
  EXPECT_TRUE(StorageManager::IsInitialized());
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error, "[DatabaseManager] ERROR: La base de datos esta danada"));
  EXPECT_FALSE(logs.Contains("He creado la BBDD!!!"));
  std::ifstream in(dir / "data" / "database.db", std::ios::binary);
  // Comparing the whole content shows that start-up neither replaced, extended nor repaired the
  // file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), garbage);
}

TEST_F(StorageManagerTest, AnInterruptedSignOutComesBackWithTheDefaultPlayers) {
  CreateStorage();
  ConnectStudent();
  storage->databaseManager().DeleteAllTablesData();  // the run ends before the refill
  world.Destroy(storage->gameObject());
  world.Step();
  StorageManager::ResetForTests();
  CreateStorage();
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "No hay jugadores en la BBDD"));
  // The file exists but its tables are empty, so start-up has to refill it instead of creating it.
  // The student's account went with the tables, hence NO_CONNECTION below.
  EXPECT_EQ(storage->databaseManager().GetAllUserIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(storage->GetIdForCurrentUser(), 1);
  EXPECT_EQ(storage->GetConnectionType(), AppConnectionType::NO_CONNECTION);
}

TEST_F(StorageManagerTest, ProgressWhileNotConnectedIsOnlyStored) {
  CreateServer();
  CreateStorage();
  // The values are player 1, area 0, course 2, the slot, 4 exercises and 2 comodines. The uploader
  // is set and online, so it is the missing connection that keeps this row unsent, unmarked and
  // undated.
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  RunUntilIdle();
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 1 AND idSlot = 'slot_a';"), 0);
  EXPECT_FALSE(Text("SELECT lastUpdate FROM Users WHERE idUser = 1;").has_value());
  EXPECT_TRUE(server.RequestsTo("/fenda/saveProgress").empty());
}

TEST_F(StorageManagerTest, ProgressWhileConnectedButOfflineIsMarkedAndDated) {
  CreateServer();
  uploader.online = false;
  CreateStorage();
  ConnectStudent();
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 1 AND idSlot = 'slot_a';"), 1);
  const auto lastUpdate = Text("SELECT lastUpdate FROM Users WHERE idUser = 1;");
  ASSERT_TRUE(lastUpdate.has_value());
  // This is the date AllData carries. A different one that can still be parsed shows that the save
  // put its own date on the player.
  EXPECT_NE(*lastUpdate, "03/07/2024 09:05:03");
  EXPECT_TRUE(Tavol_Utils::Utils::TryGetDateFromString(*lastUpdate).has_value());
  EXPECT_TRUE(server.RequestsTo("/fenda/saveProgress").empty());
}

// The writes of one WriteTogether (the server's answers of a frame) reach the file together when it
// returns: another reader sees none of them before, all of them after; an exception undoes them all.
TEST_F(StorageManagerTest, WritesMadeTogetherReachTheFileTogetherOrNotAtAll) {
  CreateServer();
  uploader.online = false;
  CreateStorage();
  ConnectStudent();
  const std::vector<std::string> slots = {"slot_a", "slot_b", "slot_c"};
  for (const std::string& slot : slots) storage->SaveProgressForSlot(1, 0, 2, slot, 4, 2);
  // Each count goes through Int and so through a new connection, which makes it the other reader:
  // uncommitted changes of the manager stay hidden from it.
  const auto marked = [this] { return Int("SELECT count(*) FROM Progress WHERE notUploaded = 1;"); };
  ASSERT_EQ(marked(), 3);

  EXPECT_THROW(storage->WriteTogether([&] {
    // Passing true clears the mark, whatever the method's name suggests: in the second batch below
    // the same calls take the count from 3 to 0. Had the exception not undone them here, the check
    // after it would find 0 instead of 3.
    for (const std::string& slot : slots)
      storage->databaseManager().SetProgressNotUploaded(1, 0, 2, slot, true);
    throw std::runtime_error("an answer that cannot be handled");
  }),
               std::runtime_error);
  EXPECT_EQ(marked(), 3);

  storage->WriteTogether([&] {
    for (const std::string& slot : slots) {
      storage->databaseManager().SetProgressNotUploaded(1, 0, 2, slot, true);
      EXPECT_EQ(marked(), 3) << slot;  // not yet in the file for anyone else
    }
    // Reads inside see what was written before them.
    EXPECT_TRUE(storage->databaseManager().GetProgressNotUploadedToServer().empty());
  });
  EXPECT_EQ(marked(), 0);
}

TEST_F(StorageManagerTest, FailedThenSuccessfulProgressUploadSetsThenClearsTheMark) {
  CreateServer();
  CreateStorage();
  ConnectStudent();
  // CODE 0 fails the above-0 rule for progress, so the upload counts as refused and the MESSAGE
  // text closes the logged warning.
  server.SetRoute("POST", "/fenda/saveProgress",
                  TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"sin permiso"})"));
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  // Three waits in a row: the server has received the request, the client has no answer
  // outstanding, and two more frames let the manager finish its follow-up work before log and
  // database are checked.
  ASSERT_TRUE(RunUntil([this] { return server.RequestsTo("/fenda/saveProgress").size() == 1; }));
  ASSERT_TRUE(RunUntilIdle());
  world.RunFrames(2);
  EXPECT_TRUE(logs.Contains(
      engine::LogLevel::Warning,
      "[StorageManager] ERROR: No se ha podido enviar la info de progreso al server: sin permiso"));
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 1 AND idSlot = 'slot_a';"), 1);

  const auto fields = server.RequestsTo("/fenda/saveProgress")[0].FormFields();
  std::map<std::string, std::string> form(fields.begin(), fields.end());
  EXPECT_EQ(form["studentId"], "S-1");
  EXPECT_EQ(form["robPoints"], "7");  // the robot score from sign-in
  EXPECT_EQ(form["success"], "4");
  EXPECT_EQ(form["slotId"], "slot_a");
  EXPECT_EQ(form["course"], "2");
  EXPECT_EQ(form["comodines"], "2");
  // The form must carry the date stored with the player, so the server and the device hold the
  // same value.
  EXPECT_EQ(form["lastUpdate"], *Text("SELECT lastUpdate FROM Users WHERE idUser = 1;"));

  // A later successful upload of the same slot clears the mark (the pending list sends it again).
  server.SetRoute("POST", "/fenda/saveProgress", TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
  // The mark is what puts a row on this list. The row holds all the values the upload needs apart
  // from the date, so it can be sent again without a new save.
  const auto pending = storage->databaseManager().GetProgressNotUploadedToServer();
  ASSERT_EQ(pending.size(), 1u);
  storage->UploadProgressForSlotToServer(pending[0].idUser, pending[0].area, pending[0].curso,
                                         pending[0].idSlot, pending[0].numExercisesCompleted,
                                         pending[0].numComodines, Tavol_Utils::Utils::GetCurrentDate());
  ASSERT_TRUE(RunUntil([this] { return server.RequestsTo("/fenda/saveProgress").size() == 2; }));
  ASSERT_TRUE(RunUntilIdle());
  world.RunFrames(2);
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 1 AND idSlot = 'slot_a';"), 0);
}

TEST_F(StorageManagerTest, FailedPlayerInfoAndWonItemUploadsLogTheSameWarningAndMark) {
  CreateServer();
  CreateStorage();
  ConnectStudent();
  // Two kinds of failure: CODE 2 would be enough for progress but not for player data, which needs
  // 1, and status 500 reaches the manager as a network error.
  server.SetRoute("POST", "/fenda/saveAvatarData", TestHttpResponse::Json(R"({"CODE":2,"MESSAGE":"no"})"));
  server.SetRoute("POST", "/fenda/saveAvatarElement", TestHttpResponse::Json("", 500));
  storage->SaveUserInfo(1, "Ana", "Ruiz", false, {"cara_01", "gorro_07"});
  storage->SaveNewCostume(1, "gafas_03", 5);
  ASSERT_TRUE(RunUntil([this] { return server.RequestCount() >= 2; }));
  ASSERT_TRUE(RunUntilIdle());
  world.RunFrames(2);
  // Both uploads use the same wording, so the text after the colon tells them apart. The line
  // ending in the server's "no" belongs to the player data and must occur once.
  EXPECT_EQ(logs.CountExact(
                "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el server: no"),
            1);
  EXPECT_TRUE(logs.Contains(
      engine::LogLevel::Warning,
      "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el server: "));
  EXPECT_EQ(Int("SELECT notUploaded FROM Users WHERE idUser = 1;"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM CostumesAvailablesByUser WHERE idUser = 1 AND idCostumeItem = "
                "'gafas_03';"),
            1);
  // The worn items travel as the eight avatar-part fields.
  const auto fields = server.RequestsTo("/fenda/saveAvatarData")[0].FormFields();
  std::map<std::string, std::string> form(fields.begin(), fields.end());
  EXPECT_EQ(form["cara"], "cara_01");
  EXPECT_EQ(form["gorro"], "gorro_07");
  // The count has to come before the next line: operator[] on a map inserts an empty entry when
  // the key is missing, so reading the value alone would not prove that the field was sent.
  EXPECT_EQ(form.count("accesorio"), 1u);
  EXPECT_EQ(form["accesorio"], "");
}

TEST_F(StorageManagerTest, PlayerWithoutServerIdLogsSendsNothingAndKeepsItsRowsMarked) {
  CreateServer();
  CreateStorage();
  storage->SetConnectionType(
      AppConnectionType::REGISTERED_WITH_PARENTS);  // default players have no server id
  storage->SaveProgressForSlot(2, 1, 3, "slot_b", 1, 0);
  storage->SaveRobotSession(2, 3, 5, "slot_b", 4, {"slot_c"});
  RunUntilIdle();
  // Both saves for player 2 look up a server id and find none, so the line is expected twice, once
  // for the progress and once for the robot session.
  EXPECT_EQ(logs.CountExact("[StorageManager] ERROR: No se ha recuperado el id de alumno para el usuario: 2"),
            2);
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 2;"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM RobotSessions WHERE idUser = 2;"), 1);
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The score (the daily penalty) is left to the synchronisation, which first decides whose data is newer.
TEST_F(StorageManagerTest, RobotScoreWhileConnectedIsMarkedAndNotSentAtOnce) {
  CreateServer();
  uploader.online = false;
  CreateStorage();
  ConnectStudent();
  storage->UpdateRobotScore(1, 11);
  EXPECT_EQ(storage->GetRobotData(1)->score, 11);
  EXPECT_EQ(Int("SELECT count(*) FROM LastUpdate;"), 1);
  EXPECT_EQ(Int("SELECT notUploaded FROM Robot WHERE idUser = 1;"), 1);
  // The second update runs online, so the score staying marked there cannot be put down to a
  // missing network.
  uploader.online = true;
  storage->UpdateRobotScore(1, 10);
  EXPECT_EQ(Int("SELECT notUploaded FROM Robot WHERE idUser = 1;"), 1);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(StorageManagerTest, StudentLogInFillsPlayerOne) {
  CreateStorage();
  int changes = 0;
  auto connection = storage->eventOnUserDataChangedAtBBDD.Connect([&] { ++changes; });
  ConnectStudent();
  EXPECT_EQ(changes, 1);
  const auto user = storage->GetCurrentUserInfo();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->id, 1);
  EXPECT_EQ(user->idUserAtServer, "S-1");
  EXPECT_TRUE(user->connectedToSchool);
  EXPECT_TRUE(user->leftHanded);
  EXPECT_EQ(user->listCostumeItemsEquipped.size(), 2u);
  // The won item is listed ahead of the default ones. The total of 4 is gorro_07 plus the three
  // items of TestDefaults.
  EXPECT_EQ(storage->GetAllCostumesIdsAvailablesForUser(1).front(), "gorro_07");
  EXPECT_EQ(storage->GetAllCostumesIdsAvailablesForUser(1).size(), 4u);
  const auto robot = storage->GetRobotData(1);
  ASSERT_TRUE(robot.has_value());
  EXPECT_EQ(robot->score, 7);
  EXPECT_EQ(robot->dateLastSession, Tavol_Utils::Utils::GetDateMinValue());
  EXPECT_EQ(Int("SELECT numExercisesCompleted FROM RobotSessions WHERE idUser = 1;"), 20);
  EXPECT_EQ(storage->GetProgressForSlot(1, 0, 2, "slot_s")->numExercisesCompleted, 5);
  // Part 6 is gorro in the upload form. The map has eight entries although the student wears two
  // items, which is how undressed parts reach the server as empty fields.
  EXPECT_EQ(storage->GetAvatarItemsEquippedForUser(1).at(6), "gorro_07");
  EXPECT_EQ(storage->GetAvatarItemsEquippedForUser(1).size(), 8u);
}

TEST_F(StorageManagerTest, ServerDataWithScoreZeroLeavesTheRobotRowAsItWas) {
  CreateStorage();
  ConnectStudent();
  // Moves the local score from the 7 of the sign-in to 9, so a row that was kept can be told from
  // one rebuilt out of earlier data.
  storage->databaseManager().UpdateRobotScoreForUser(1, 9);
  const auto before = storage->GetRobotData(1);
  ASSERT_TRUE(before.has_value());

  auto data = AllData("S-1", 0);
  data.name = "Renombrada";
  data.listProgressData.clear();
  data.listProgressData.emplace_back(3, "slot_t", 2, 3, 1);
  data.listCostumesAvailablesByUsers.clear();
  data.listCostumesEquipped = {"pelo_01"};
  int changes = 0;
  auto connection = storage->eventOnUserDataChangedAtBBDD.Connect([&] { ++changes; });
  EXPECT_TRUE(storage->UpdatePlayerFromServerData("S-1", data));
  EXPECT_EQ(changes, 1);

  const auto after = storage->GetRobotData(1);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->score, 9);
  EXPECT_EQ(after->idLastSession, before->idLastSession);
  EXPECT_EQ(after->dateLastScoreCheck, before->dateLastScoreCheck);
  EXPECT_EQ(storage->GetUserInfo(1)->name, "Renombrada");
  // The server's progress replaces the local list and is not merged into it: slot_s is missing
  // from the new answer and goes, slot_t comes in.
  EXPECT_FALSE(storage->GetProgressForSlot(1, 0, 2, "slot_s").has_value());
  EXPECT_TRUE(storage->GetProgressForSlot(1, 1, 3, "slot_t").has_value());
  EXPECT_EQ(storage->GetAllCostumesIdsAvailablesForUser(1).size(), 3u);  // won item removed
  EXPECT_EQ(storage->GetUserInfo(1)->listCostumeItemsEquipped, std::vector<std::string>{"pelo_01"});

  // A positive, different score replaces it.
  EXPECT_TRUE(storage->UpdatePlayerFromServerData("S-1", AllData("S-1", 12)));
  EXPECT_EQ(storage->GetRobotData(1)->score, 12);
  // An answer about another player changes nothing.
  EXPECT_FALSE(storage->UpdatePlayerFromServerData("S-1", AllData("S-2", 20)));
  // The two ids agree here, yet no player on this device has the server id S-2, so there is
  // nothing to update.
  EXPECT_FALSE(storage->UpdatePlayerFromServerData("S-2", AllData("S-2", 20)));
  EXPECT_EQ(storage->GetRobotData(1)->score, 12);
}

TEST_F(StorageManagerTest, SignOutRestoresTheDefaultPlayers) {
  CreateServer();
  CreateStorage();
  storage->OnUserLoggedIn("parent-1", "familia@example.org", "secret-token", "S-9",
                          {Tavol_Server::RegisterStudent{"S-8", "Ana", "A", 0, "01/01/2024 00:00:00"},
                           Tavol_Server::RegisterStudent{"S-9", "Bea", "B", 1, std::nullopt}});
  EXPECT_EQ(storage->GetCurrentLoggedUserId(), "parent-1");
  // Students get local ids in list order: S-9 is the chosen one and stands second, so player 2 is
  // current.
  EXPECT_EQ(storage->GetIdForCurrentUser(), 2);
  server.SetRoute("POST", "/users/logOut", TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
  storage->OnUserLoggedOut();
  ASSERT_TRUE(RunUntil([this] { return server.RequestsTo("/users/logOut").size() == 1; }));
  RunUntilIdle();
  EXPECT_EQ(storage->GetCurrentLoggedUserId(), "");
  EXPECT_EQ(storage->databaseManager().GetAllUserIds(), (std::vector<int>{1, 2}));
  // Player 2 was current before, so 1 shows that signing out resets the selection as well as the
  // players.
  EXPECT_EQ(storage->GetIdForCurrentUser(), 1);
  // Goes through everything logged since the fixture was built, sign-in and sign-out included; the
  // token given to OnUserLoggedIn may not turn up in a single line.
  for (const auto& entry : logs.Entries()) {
    EXPECT_EQ(entry.text.find("secret-token"), std::string::npos) << entry.text;
  }
}

TEST_F(StorageManagerTest, AnswerAfterTheManagerIsGoneIsIgnored) {
  CreateServer();
  CreateStorage();
  ConnectStudent();
  // The answer is held back by 200 milliseconds, so the manager can be destroyed while its request
  // is still under way.
  server.SetRoute(
      "POST", "/fenda/saveProgress",
      TestHttpResponse{200, R"({"CODE":1})", "application/json", {}, std::chrono::milliseconds(200)});
  storage->SaveProgressForSlot(1, 0, 2, "slot_a", 4, 2);
  // The callback stays with uploader.http and is still called when the answer comes. It has to
  // notice that the manager is gone and must not use it.
  world.Destroy(storage->gameObject());
  world.Step();
  storage = nullptr;
  EXPECT_TRUE(RunUntil([this] { return server.RequestsTo("/fenda/saveProgress").size() == 1; }));
  EXPECT_TRUE(RunUntilIdle());
  world.RunFrames(2);
  // The row was marked before it was sent; the unheard confirmation leaves it for the next run.
  EXPECT_EQ(Int("SELECT notUploaded FROM Progress WHERE idUser = 1;"), 1);
}

// A downloaded player who wears items this device does not know (another device's newer content) stays
// readable with its name: the unknown items come off, with a log line, and the parts nothing known
// dresses get the player's default items (cara_01 and cuerpo_01 for player 1).
TEST_F(StorageManagerTest, WornItemsTheDeviceDoesNotKnowAreReplacedByTheDefaultsOfTheirParts) {
  struct Case {
    const char* name;
    std::vector<std::string> worn;
    std::vector<std::string> expected;
  };
  // The expected lists are in alphabetical order to match the sorted result. With pelo_01 and
  // traje_99 worn, the unknown traje_99 comes off, pelo_01 stays, and the bare parts 0 and 1 get
  // cara_01 and cuerpo_01. With cara_01 kept, cuerpo_01 alone is added. gorro_07 counts as known
  // because AllData lists it as won, and pelo_01 alone gets no additions, since nothing was taken
  // off.
  const Case cases[] = {
      {"all unknown", {"cuerpo_99", "cara_99"}, {"cara_01", "cuerpo_01"}},
      {"one unknown", {"cuerpo_99"}, {"cara_01", "cuerpo_01"}},
      {"a known item of another part", {"pelo_01", "traje_99"}, {"cara_01", "cuerpo_01", "pelo_01"}},
      {"a known item of a default part", {"cara_01", "traje_99"}, {"cara_01", "cuerpo_01"}},
      {"a won item and an unknown one", {"gorro_07", "cara_99"}, {"cara_01", "cuerpo_01", "gorro_07"}},
      {"only known items (untouched)", {"pelo_01"}, {"pelo_01"}},
  };
  CreateStorage();
  ConnectStudent();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new capture for each case, so a warning from an earlier case cannot count for this one.
    engine::LogCapture log;
    auto data = AllData("S-1", 0);
    data.listCostumesEquipped = test.worn;
    ASSERT_TRUE(storage->UpdatePlayerFromServerData("S-1", data));
    const auto user = storage->GetCurrentUserInfo();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->name, "Alumna");
    std::vector<std::string> worn = user->listCostumeItemsEquipped;
    std::sort(worn.begin(), worn.end());
    EXPECT_EQ(worn, test.expected);
    EXPECT_EQ(storage->GetUserInfo(1)->name, "Alumna");
    // In this table worn and expected differ exactly in the cases that contain an unknown item, so
    // the difference tells whether the warning is due.
    const bool unknown = test.worn != test.expected && test.worn != std::vector<std::string>{"pelo_01"};
    EXPECT_EQ(
        log.Contains(engine::LogLevel::Warning, "lleva items de disfraz que este dispositivo no conoce"),
        unknown);
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "No se ha encontrado el usuario seleccionado"));
    // Nothing about the player waits to be sent: the server keeps what it holds.
    EXPECT_EQ(Int("SELECT notUploaded FROM Users WHERE idUser = 1;"), 0);
  }
}

// The same through a parent's login (the players' data arrive one download at a time) and through a
// restart on a database an earlier run left with such items: every player is there, named and dressed.
TEST_F(StorageManagerTest, PlayersWearingOnlyUnknownItemsAreKeptAtLoginAndAtStart) {
  CreateStorage();
  std::vector<Tavol_Server::RegisterStudent> students(2);
  students[0].studentId = "S-1";
  students[0].name = "Ana";
  students[1].studentId = "S-2";
  students[1].name = "Leo";
  storage->OnUserLoggedIn("parent-1", "familia@example.org", "tok", "S-2", students);
  auto data = AllData("S-2", 0);
  data.name = "Leo";
  data.listCostumesEquipped = {"cara_99", "cuerpo_99", "pelo_99"};
  data.listCostumesAvailablesByUsers.clear();
  // Data arrives for S-2 alone; S-1 has to remain as the login created it and still be counted
  // among the two players below.
  storage->UpdatePlayerDataAfterLogin("S-2", data);
  auto user = storage->GetCurrentUserInfo();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->name, "Leo");
  // cuerpo_99 and pelo_99 come off without a replacement, because the default clothes of player 2
  // cover part 0 and nothing else.
  EXPECT_EQ(user->listCostumeItemsEquipped, std::vector<std::string>{"cara_01"}) << "player 2's defaults";
  EXPECT_EQ(storage->GetAllUsersInfo().size(), 2u);

  // An earlier run stored the unknown items as they came.
  {
    // Written past the manager, so no check on arriving server data can catch these items and the
    // next start has to find them. The block closes this second connection before the restart.
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READWRITE);
    raw.exec("DELETE FROM CostumesEquippedByUser;");
    raw.exec(
        "INSERT INTO CostumesEquippedByUser (idUser, idCostumeItem) VALUES (1, 'cara_99'), "
        "(2, 'cuerpo_99');");
  }
  world.Destroy(storage->gameObject());
  world.Step();
  StorageManager::ResetForTests();
  engine::LogCapture log;
  CreateStorage();
  user = storage->GetCurrentUserInfo();
  ASSERT_TRUE(user.has_value());
  // The selection survives the restart: Leo is player 2 and still the current one.
  EXPECT_EQ(user->name, "Leo");
  EXPECT_EQ(user->listCostumeItemsEquipped, std::vector<std::string>{"cara_01"});
  ASSERT_EQ(storage->GetAllUsersInfo().size(), 2u);
  EXPECT_EQ(storage->GetUserInfo(2)->name, "Leo");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           "El jugador 1 lleva items de disfraz que este "
                           "dispositivo no conoce; se quitan y se le ponen los "
                           "de por defecto: cara_99"));
  // Counting in the file shows that the replacement was stored and not merely applied to what the
  // getters return. In LIKE the underscore matches one character of whatever kind, so ids such as
  // cara_99 are covered.
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesEquippedByUser WHERE idCostumeItem LIKE '%_99';"), 0);
}

}  // namespace
