// Synchronisation end to end: real ServerManager against a loopback server, real StorageManager on a
// SQLite file in a temporary folder.
#include "app/server/SynchroManager.h"

#include <gtest/gtest.h>

#include "app/protocol/CultureDates.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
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
using Status = SynchroManager::tStatusForSynchro;

// Stored dates put the month first, so this is 7 March 2024, 9:05:03. Players start with it, and
// kLaterDate is one second later, the smallest step that makes the server count as newer.
constexpr const char* kLocalDate = "03/07/2024 09:05:03";
constexpr const char* kLaterDate = "03/07/2024 09:05:04";

// Player 1 is the default player, the one present when a test signs no account in. It has no
// server id.
Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}}};
  return defaults;
}

Tavol_Server::RegisterStudent Student(const std::string& id, const std::string& name) {
  Tavol_Server::RegisterStudent student;
  student.studentId = id;
  student.name = name;
  student.surname = "Gil";
  student.lastUpdate = kLocalDate;
  return student;
}

// Tests follow a fixed order: set the routes that differ, CreateServerAndStorage, mark rows in the
// database, CreateSynchro, then SynchronizeAndSettle. Both managers settle part of their state
// when they are created, so a route or row changed too late would not be seen.
class SynchroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    // Uploads succeed unless a test says otherwise; a route or handler for an exact path, such as
    // /fenda/saveProgress, takes the place of this general one.
    server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
    // With the server's date equal to the players' local date, a synchronisation downloads nothing
    // by default. Tests that want a download call SetServerDate(kLaterDate) afterwards.
    SetServerDate(kLocalDate);
    // Served only if a download is asked for. Its single slot, srv-slot, is a name no test stores
    // locally, so finding it in the database proves that the server's data was written.
    server.SetRoute("GET", "/fenda/getAllData/*",
                    TestHttpResponse::Json(R"({"userData":{"studentId":"P-1","points":9,"name":"Ana",
                        "surname":"Gil","lastUpdate":"03/07/2024 09:05:04"},
                        "progres":[{"slotId":"srv-slot","course":1,"stars":4,"comodines":1,"areaId":0}]})"));
  }
  // googletest calls this before the fixture's members are destroyed, so the static state is reset
  // while the world and its components still exist.
  void TearDown() override {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    SynchroManager::ResetForTests();
  }

  // The date goes into the JSON as it is, without escaping, so it must not contain quotes or
  // backslashes.
  void SetServerDate(const std::string& date) {
    server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":")" + date + R"("})"));
  }

  // Server manager (probe finished), then storage with two players of a parent account, P-1 selected.
  void CreateServerAndStorage(bool withAccount = true) {
    {
      engine::World::BuildScope scope(world);
      serverManager = &world.CreateObject("ServerManager").AddComponent<ServerManager>();
      serverManager->SetUrlAPI(server.BaseUrl());
      serverManager->SetProjectId("proj");
      storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
      storage->uploader = &uploader;
      storage->defaultUserInfo = TestDefaults();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol-test", dir / "keys", false};
    }
    // The probe's answer decides whether the server counts as online, and SynchroManager takes its
    // first status from that, so nothing may go on before it has arrived.
    ASSERT_TRUE(RunUntil([] { return ServerManager::IsInitialized(); }));
    if (withAccount) {
      // The students become local players 1 and 2 in this order. That is why tests mark rows by
      // the ids 1 and 2 but count the requests under P-1 and P-2.
      storage->OnUserLoggedIn("parent-1", "familia@example.org", "tok", "P-1",
                              {Student("P-1", "Ana"), Student("P-2", "Leo")});
      storage->SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
      for (const char* id : {"P-1", "P-2"}) {
        // Stands in for a login download with its optional parts empty. The fields set below give
        // each player a robot score and worn items, so there is something to send when a test
        // marks them.
        Tavol_Server::ServerResponseAllUserData data(Tavol_Server::ServerResponseStatus::SUCCESS,
                                                     std::nullopt, {}, std::nullopt, {}, std::nullopt);
        data.studentId = id;
        data.robotScore = 5;
        data.listCostumesEquipped = {"cara_01", "cuerpo_01"};
        storage->UpdatePlayerDataAfterLogin(id, data);
      }
    }
    // Done last, so that the login steps above cannot leave another date behind. The comparison
    // with the server works to the second, so both players need exactly this value.
    for (int id : {1, 2}) storage->databaseManager().SaveLastUpdateDateForUser(id, kLocalDate);
  }

  // Marks progress rows as not uploaded for a player.
  void MarkProgress(int idUser, const std::vector<std::string>& slots) {
    // Writes straight to the database instead of through StorageManager's saving methods, so no
    // upload starts here and the rows wait for the synchronisation.
    auto& db = storage->databaseManager();
    for (const auto& slot : slots) {
      db.SaveProgress(idUser, 0, 1, slot, 3, 1);
      // The last argument tells whether the upload succeeded, so false sets the mark and leaves
      // the row to be resent.
      db.SetProgressNotUploaded(idUser, 0, 1, slot, false);
    }
  }

  // Call it after CreateServerAndStorage, as the status is already decided when the component has
  // been created: AVAILABLE with an account and a server online, NOT_AVAILABLE otherwise.
  void CreateSynchro() {
    engine::World::BuildScope scope(world);
    synchro = &world.CreateObject("Synchro").AddComponent<SynchroManager>();
    starts = 0;
    completes = 0;
    synchro->eventOnStartDownloadFromServer.AddListener([this] { ++starts; });
    // The status is copied inside the listener because it changes again right after the event;
    // reading it later would only show the final one.
    synchro->eventOnCompletedDownloadFromServer.AddListener([this] {
      ++completes;
      statusAtCompletion = synchro->GetStatus();
    });
  }

  // Needs serverManager to exist, since its HTTP client is what the stepping waits on. The result
  // is false if the condition is still not met after maxSeconds.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 10) {
    return testsupport::StepUntilAnswered(world, &serverManager->httpClient(), done, maxSeconds);
  }

  // Synchronises and waits until every request it started has been answered and handled.
  void SynchronizeAndSettle() {
    // Waits in two stages, since uploads may still be on their way when the completed event is
    // raised. The counter returns to zero only in CreateSynchro, so a second call on the same
    // component would not wait for its own event.
    synchro->Synchronize();
    ASSERT_TRUE(RunUntil([&] { return completes > 0; }));
    ASSERT_TRUE(RunUntil([&] { return serverManager->httpClient().Pending() == 0; }));
    // No pending request means the answers have arrived, not that they were handled. These frames
    // let the last handlers run, for example to clear a mark, before the test reads the database.
    world.RunFrames(3);
  }

  // An empty studentId counts every request to the path. Otherwise the first form field is
  // compared, because the upload forms begin with studentId.
  size_t PostsTo(const std::string& path, const std::string& studentId = "") {
    size_t count = 0;
    for (const auto& request : server.RequestsTo(path)) {
      const auto fields = request.FormFields();
      if (studentId.empty() || (!fields.empty() && fields[0].second == studentId)) ++count;
    }
    return count;
  }

  engine::LogCapture logs;
  testsupport::TempDir dir;
  testsupport::TestHttpServer server;
  Tavol_Server::ServerManagerUploader uploader;
  // Declared after the folder, the server and the uploader, so it is destroyed before them:
  // storage holds a pointer to the uploader and keeps its database file in the folder.
  engine::World world;
  ServerManager* serverManager = nullptr;
  StorageManager* storage = nullptr;
  SynchroManager* synchro = nullptr;
  int starts = 0;
  int completes = 0;
  Status statusAtCompletion = Status::NOT_AVAILABLE;
};

// Without an account there is no date to ask for, yet both events must come, or whoever waits for
// the completed one would wait forever. The marked row shows that the upload checks run too.
TEST_F(SynchroTest, NoAccountRaisesBothEventsLeavesStatusAndStillRunsTheChecks) {
  CreateServerAndStorage(false);
  MarkProgress(1, {"s1"});
  CreateSynchro();
  EXPECT_TRUE(SynchroManager::IsInitialized());
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "SynchroManager inicializado."));
  EXPECT_EQ(synchro->GetStatus(), Status::NOT_AVAILABLE);
  SynchronizeAndSettle();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(synchro->GetStatus(), Status::NOT_AVAILABLE);
  EXPECT_TRUE(server.RequestsTo("/fenda/getLastUpdateDate/*").empty());
  // The check ran: the default player has no server id, so storage reports it and sends nothing.
  EXPECT_TRUE(
      logs.Contains("[StorageManager] ERROR: No se ha recuperado el id de alumno para el usuario: 1"));
  EXPECT_EQ(PostsTo("/fenda/saveProgress"), 0u);
}

// The account is signed in here, so the probe's CODE 0 is the only reason for the status. The
// route has to change before the server manager is created, as the probe runs at its start.
TEST_F(SynchroTest, OfflineServerAtCreationMakesItUnavailable) {
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":0})"));
  CreateServerAndStorage();
  CreateSynchro();
  EXPECT_FALSE(synchro->IsAvailable());
  EXPECT_EQ(synchro->GetStatus(), Status::NOT_AVAILABLE);
}

// Marks one or more rows of each kind sent here, across both players, although only P-1 is
// selected. Eight uploads are expected: five progress rows, one user info, one won item and one
// robot score.
TEST_F(SynchroTest, EqualServerDateDownloadsNothingAndResendsEveryPlayersMarkedRows) {
  CreateServerAndStorage();
  MarkProgress(1, {"a1", "a2"});
  MarkProgress(2, {"b1", "b2", "b3"});
  auto& db = storage->databaseManager();
  db.SetUserInfoNotUploaded(2, false);
  db.SaveNewCostumeItemForUser(2, "gorro_07", 6, "not a date");
  db.SetCostumeItemNotUploaded(2, "gorro_07", false);
  db.SetRobotScoreNotUploaded(1, false);
  CreateSynchro();
  EXPECT_EQ(synchro->GetStatus(), Status::AVAILABLE);
  SynchronizeAndSettle();

  EXPECT_EQ(starts, 1);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(synchro->GetStatus(), Status::SYNCHRONIZED);
  EXPECT_EQ(statusAtCompletion, Status::SYNCHING);  // completed is raised before the final status
  ASSERT_EQ(server.RequestsTo("/fenda/getLastUpdateDate/*").size(), 1u);
  EXPECT_EQ(server.RequestsTo("/fenda/getLastUpdateDate/*")[0].path, "/fenda/getLastUpdateDate/P-1/proj");
  EXPECT_TRUE(server.RequestsTo("/fenda/getAllData/*").empty());
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-1"), 2u);
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-2"), 3u);
  EXPECT_EQ(PostsTo("/fenda/saveAvatarData", "P-2"), 1u);
  EXPECT_EQ(PostsTo("/fenda/updateRobotScore", "P-1"), 1u);
  // The won item's unreadable stored date goes as the minimum date.
  const auto costumes = server.RequestsTo("/fenda/saveAvatarElement");
  ASSERT_EQ(costumes.size(), 1u);
  // Field 4 of this form is dateWhenAvaliable, after studentId, proyectId, idCostumeItem and
  // equippedByDefault.
  EXPECT_EQ(costumes[0].FormFields()[4].second, Utils::GetDateMinValueAsString());
  // Every upload succeeded: nothing is left marked.
  EXPECT_TRUE(db.GetProgressNotUploadedToServer().empty());
  EXPECT_TRUE(db.GetUserDataNotUploaded().empty());
  EXPECT_TRUE(db.GetCostumeItemsNotUploaded().empty());
  EXPECT_TRUE(db.GetRobotScoreNotUploadedToServer().empty());
}

// One second of difference is enough to download. The download replaces player 1's rows and their
// marks before the upload step looks for marked rows, so stale local progress cannot overwrite the
// newer server data.
TEST_F(SynchroTest, LaterServerDateDownloadsClearsTheMarksAndSendsNoneOfThatPlayersRows) {
  SetServerDate(kLaterDate);
  CreateServerAndStorage();
  MarkProgress(1, {"a1", "a2"});
  MarkProgress(2, {"b1"});
  storage->databaseManager().SetUserInfoNotUploaded(1, false);
  CreateSynchro();
  SynchronizeAndSettle();

  EXPECT_EQ(synchro->GetStatus(), Status::SYNCHRONIZED);
  ASSERT_EQ(server.RequestsTo("/fenda/getAllData/*").size(), 1u);
  EXPECT_EQ(server.RequestsTo("/fenda/getAllData/*")[0].path, "/fenda/getAllData/P-1/proj");
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-1"), 0u);
  EXPECT_EQ(PostsTo("/fenda/saveAvatarData", "P-1"), 0u);
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-2"), 1u);  // other players are still sent
  // The server's data replaced the local data.
  auto& db = storage->databaseManager();
  EXPECT_FALSE(db.GetProgress(1, 0, 1, "a1").has_value());
  ASSERT_TRUE(db.GetProgress(1, 0, 1, "srv-slot").has_value());
  // The server's "stars" value, 4 in the default route, is stored as the number of completed
  // exercises.
  EXPECT_EQ(db.GetProgress(1, 0, 1, "srv-slot")->numExercisesCompleted, 4);
  EXPECT_TRUE(db.GetProgressNotUploadedToServer().empty());
}

// A failed date request ends in ERROR but does not stop the run: the completed event still comes
// once, nothing is downloaded, and player 2's marked row is sent.
TEST_F(SynchroTest, DateAnswerWithCodeZeroIsAnErrorAndUploadsStillRun) {
  server.SetRoute("GET", "/fenda/getLastUpdateDate/*", TestHttpResponse::Json(R"({"CODE":0})"));
  CreateServerAndStorage();
  MarkProgress(2, {"b1"});
  CreateSynchro();
  SynchronizeAndSettle();
  EXPECT_EQ(synchro->GetStatus(), Status::ERROR);
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(logs.Contains(
      LogLevel::Error,
      "[SynchroManager] ERROR: No se ha podido recuperar la fecha del ultimo update del servidor: "
      "ERROR RESPUESTA API"));
  // This is a second, separate log line without the cause, so it is matched whole and must appear
  // exactly once.
  EXPECT_EQ(logs.CountExact("[SynchroManager] ERROR: No se ha podido recuperar la fecha del server."), 1);
  EXPECT_TRUE(server.RequestsTo("/fenda/getAllData/*").empty());
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-2"), 1u);
}

// The later date is needed to get as far as the all-data request, which then fails with HTTP 500.
TEST_F(SynchroTest, FailedAllDataDownloadIsAnError) {
  SetServerDate(kLaterDate);
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json("{}", 500));
  CreateServerAndStorage();
  MarkProgress(1, {"a1"});
  CreateSynchro();
  SynchronizeAndSettle();
  EXPECT_EQ(synchro->GetStatus(), Status::ERROR);
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(logs.Contains(
      LogLevel::Error,
      "[SynchroManager] ERROR: No se han recibido todos los datos del alumno desde el server: "));
  // Nothing was downloaded, so the player's marked row is still sent.
  EXPECT_EQ(PostsTo("/fenda/saveProgress", "P-1"), 1u);
}

TEST_F(SynchroTest, FailedUploadKeepsItsMarkAndOthersAreCleared) {
  // Field 4 of the progress form is slotId, so one slot is refused and the other accepted within
  // the same synchronisation. Each answer must affect only the mark of its own row.
  server.SetHandler("POST", "/fenda/saveProgress", [](const testsupport::RecordedRequest& request) {
    const auto fields = request.FormFields();
    return fields[4].second == "bad" ? TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"rechazado"})")
                                     : TestHttpResponse::Json(R"({"CODE":1})");
  });
  CreateServerAndStorage();
  MarkProgress(2, {"good", "bad"});
  CreateSynchro();
  SynchronizeAndSettle();
  const auto pending = storage->databaseManager().GetProgressNotUploadedToServer();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].idSlot, "bad");
  EXPECT_TRUE(logs.Contains(
      "[StorageManager] ERROR: No se ha podido enviar la info de progreso al server: rechazado"));
}

// Overwrites the date set during creation. Read as 01/01/0001, it is earlier than the server's
// kLocalDate, so the same answer that normally downloads nothing now causes a download.
TEST_F(SynchroTest, UnreadableLocalDateCountsAsTheMinimum) {
  CreateServerAndStorage();
  storage->databaseManager().SaveLastUpdateDateForUser(1, "garbage");
  CreateSynchro();
  SynchronizeAndSettle();
  EXPECT_EQ(server.RequestsTo("/fenda/getAllData/*").size(), 1u);
  EXPECT_EQ(synchro->GetStatus(), Status::SYNCHRONIZED);
}

// Equal dates must not download, or every start would fetch everything again. The minimum date
// stands for an unknown one: on the server's side it never wins, on the local side it loses to a
// real date.
TEST(SynchroDatesTest, DownloadOnlyWhenTheServerIsStrictlyLater) {
  const auto local = *Utils::MakeDate(2024, 3, 7, 9, 5, 3);
  EXPECT_FALSE(SynchroManager::NeedToDownloadDataFromServer(local, local));
  EXPECT_TRUE(SynchroManager::NeedToDownloadDataFromServer(*Utils::MakeDate(2024, 3, 7, 9, 5, 4), local));
  EXPECT_FALSE(SynchroManager::NeedToDownloadDataFromServer(Utils::GetDateMinValue(), local));
  EXPECT_TRUE(SynchroManager::NeedToDownloadDataFromServer(local, Utils::GetDateMinValue()));
}

TEST(CultureDatesTest, SpanishGeneralFormAndStoredFallback) {
  using Tavol_Server::CultureDates;
  const auto date = *Utils::MakeDate(2024, 3, 7, 9, 5, 3);
  // The general form puts the day first, with two digits for day and month but no leading zero on
  // the hour: 7 March at 9:05:03 gives 07/03/2024 9:05:03.
  EXPECT_EQ(CultureDates::FormatGeneral(date), "07/03/2024 9:05:03");
  EXPECT_EQ(CultureDates::FormatGeneral(Utils::GetDateMinValue()), "01/01/0001 0:00:00");
  EXPECT_EQ(CultureDates::TryParseGeneral("7/3/2024 9:05:03"), date);
  // A date without a time is read as midnight.
  EXPECT_EQ(CultureDates::TryParseGeneral("07/03/2024"), *Utils::MakeDate(2024, 3, 7));
  // Refused here are an empty text, a day that does not exist, a two-digit year, an hour above 23,
  // plain text and a one-digit minute.
  for (const char* bad : {"", "31/02/2024", "7/3/24", "7/3/2024 25:00", "x", "7/3/2024 9:5"}) {
    EXPECT_FALSE(CultureDates::TryParseGeneral(bad).has_value()) << bad;
  }
  // Stored dates are read in the stored form first (month first), so they keep their meaning.
  EXPECT_EQ(CultureDates::ReadStoredOrGeneral("03/07/2024 09:05:03"), date);
  // 31 cannot be a month, so the stored form fails and the day-first form reads it as 31 December.
  // A text that fits both forms, like the one above, keeps the month-first meaning.
  EXPECT_EQ(CultureDates::ReadStoredOrGeneral("31/12/2023 23:59:00"), *Utils::MakeDate(2023, 12, 31, 23, 59));
  EXPECT_EQ(CultureDates::ReadStoredOrGeneral("garbage"), Utils::GetDateMinValue());
}

}  // namespace
