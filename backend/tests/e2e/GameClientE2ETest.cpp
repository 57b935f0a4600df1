// The game's own client (ServerManager, StorageManager) against the real tavol-server program on loopback:
// registration, uploads, a second fresh device that logs in and finds the progress, a school student with
// reinforcement slots, the forgotten-password mail and log-out.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "app/core/AppConnectionType.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/storage/StorageManager.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Tavol_Server;
using Tavol_Storage::StorageManager;

// One device: a world with the game's ServerManager and StorageManager on its own data folder.
class Device {
 public:
  Device(const std::string& url, const std::filesystem::path& folder) {
    // The two managers keep process-wide state, so it is cleared before a device is built and
    // again when it goes. Only one Device should exist at a time.
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    engine::World::BuildScope scope(world);
    server = &world.CreateObject("ServerManager").AddComponent<ServerManager>();
    server->SetUrlAPI(url);
    server->SetProjectId("proj-1");
    storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
    storage->uploader = &uploader;
    storage->defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cara_a", 0}, {"item_cuerpo_a", 1}};
    storage->defaultUserInfo.listDefaultUsers = {{1, "Local", "", false, {"item_cara_a", "item_cuerpo_a"}}};
    // Each device has its own folder for data and keys, so a second one starts with nothing that
    // the first one saved.
    storage->dataFolder = folder;
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol-e2e", folder / "keys", false};
  }
  // The storage object holds a pointer to the uploader member, and members are destroyed only
  // after this body, the uploader before the world. Destroying both objects and stepping the world
  // here lets them go while everything they use is still alive.
  ~Device() {
    world.Destroy(storage->gameObject());
    world.Destroy(server->gameObject());
    world.Step();
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
  }

  // Steps the world together with its HTTP client, since answers arrive only while both are being
  // run. Callers treat false as the condition not having come true within the limit.
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::StepUntilAnswered(world, &server->httpClient(), done, 15);
  }
  bool Ready() {
    return RunUntil([] { return ServerManager::IsInitialized() && StorageManager::IsInitialized(); });
  }

  // Starts a call and runs until its callback has delivered the answer.
  template <class Response>
  std::optional<Response> Call(
      const std::function<void(ServerManager&, std::function<void(const Response&)>)>& start) {
    std::optional<Response> response;
    // The optional serves both as the result and as the signal to stop stepping. If no answer
    // comes, the expectation below records a failure and the caller receives an empty optional.
    start(*server, [&](const Response& r) { response.emplace(r); });
    EXPECT_TRUE(RunUntil([&] { return response.has_value(); }));
    return response;
  }

  // An idle HTTP client alone would not show that the uploads succeeded, because rows can still be
  // marked as not uploaded. The wait therefore also requires both lists of marked rows, progress
  // and players, to be empty.
  bool UploadsDone() {
    const bool done = RunUntil([this] {
      auto& db = storage->databaseManager();
      return server->httpClient().Pending() == 0 && db.GetProgressNotUploadedToServer().empty() &&
             db.GetUserDataNotUploaded().empty();
    });
    // On a timeout the remaining marks and the pending requests are reported, which tells a
    // request that is still running from a row that was never cleared.
    if (!done) {
      auto& db = storage->databaseManager();
      ADD_FAILURE() << "still marked: " << db.GetProgressNotUploadedToServer().size() << " progress rows, "
                    << db.GetUserDataNotUploaded().size() << " players; requests pending "
                    << server->httpClient().Pending();
      for (const auto& user : db.GetUserDataNotUploaded())
        ADD_FAILURE() << "marked player " << user.id << " " << user.name << " " << user.dateLastUpdate
                      << " current " << storage->GetIdForCurrentUser();
    }
    return done;
  }

  engine::World world;
  ServerManagerUploader uploader;
  ServerManager* server = nullptr;
  StorageManager* storage = nullptr;
};

class GameClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The macro returns from SetUp when there is no database, so no server is started, and
    // googletest then does not run the test body.
    TAVOL_NEED_DATABASE(database);
    backendtest::WriteTestCatalogue(dir / "catalogue");
    // Port 0 lets the system choose a free port, so runs do not collide; the tests take the
    // resulting address from process.url().
    std::vector<std::string> args = {"--port",           "0",
                                     "--data-dir",       (dir / "server").string(),
                                     "--content",        (dir / "catalogue").string(),
                                     "--create-project", "proj-1"};
    for (const auto& a : database.ServerArgs()) args.push_back(a);
    ASSERT_TRUE(process.Start(args, (dir / "server.log").string()));
  }
  // Runs an administration command on the same data folder and database as the server. The common
  // arguments go in front, so {"create-school", "proj-1", "CEIP Sol"} follows admin, --data-dir
  // and, on PostgreSQL, --database. A non-zero exit records a failure, but the output is still
  // returned.
  std::string Admin(std::vector<std::string> args) {
    std::vector<std::string> head = {"admin", "--data-dir", (dir / "server").string()};
    for (const auto& a : database.ServerArgs()) head.push_back(a);
    args.insert(args.begin(), head.begin(), head.end());
    std::string out, err;
    EXPECT_EQ(backendtest::RunProgram(args, "", out, err), 0) << err;
    return out;
  }

  // The order of these members matters. The database takes its folder from dir, so dir must be
  // built first. Destruction runs in reverse: the server process object goes before the database
  // is dropped, and the folder goes after both.
  testsupport::TempDir dir;
  backendtest::TestDatabase database{dir / "server"};
  backendtest::ServerProcess process;
  engine::LogCapture logs;
};

TEST_F(GameClient, ProgressUploadedFromOneDeviceIsFoundByAFreshDeviceAfterLogin) {
  // Declared outside the block because the second device looks up the same player by this server
  // id after the first device is gone.
  std::string playerId;
  {
    Device a(process.url(), dir / "device-a");
    ASSERT_TRUE(a.Ready());
    ASSERT_TRUE(a.server->IsOnline());
    const auto reg = a.Call<ServerResponseRegister>(
        [](ServerManager& m, auto cb) { m.Register("familia@example.org", "secreto123", cb); });
    ASSERT_TRUE(reg && !reg->HasErrors()) << (reg ? reg->ErrorMessage() : "");
    ASSERT_EQ(reg->dictPlayersInfo.size(), 2u);
    for (const auto& [id, info] : reg->dictPlayersInfo) {
      EXPECT_GE(info.costumesEquipped.size(), 2u);  // body and face first
      // At least one of the first two entries must name an item: {"", "item_cara_a"} passes and
      // {"", ""} fails.
      EXPECT_FALSE(info.costumesEquipped[0].empty() && info.costumesEquipped[1].empty());
    }
    // The registration is stored before the current user is read, as the local id and its server
    // id are both looked up in storage afterwards.
    a.storage->OnUserRegistered(reg->userId, reg->email, reg->token, reg->dictPlayersInfo);
    a.storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
    const int current = a.storage->GetIdForCurrentUser();
    playerId = a.storage->GetIdUserAtServerForIdUser(current);
    ASSERT_FALSE(playerId.empty());
    // The 6 and the 3 are the values the second device must read back as completed exercises and
    // comodines.
    a.storage->SaveProgressForSlot(current, 1, 1, "slot_g", 6, 3);
    a.storage->SaveUserInfo(current, "Ana", "Gil", true, {"item_cara_a", "item_cuerpo_a", "item_pelo_a"});
    // The first device is destroyed at the end of this block, so anything not uploaded by now
    // could not reach the second one.
    ASSERT_TRUE(a.UploadsDone());
    // A repeated registration is the e-mail-in-use code.
    const auto again = a.Call<ServerResponseRegister>(
        [](ServerManager& m, auto cb) { m.Register("familia@example.org", "otraclave1", cb); });
    EXPECT_EQ(again->serverCode, -7);
  }
  Device b(process.url(), dir / "device-b");
  ASSERT_TRUE(b.Ready());
  const auto wrong = b.Call<ServerResponseLoginParent>(
      [](ServerManager& m, auto cb) { m.LoginParent("familia@example.org", "mala-clave", "dev-b", cb); });
  // A wrong password and an unknown e-mail have different codes, -10 here and -9 below, so the
  // client can tell the two cases apart.
  EXPECT_EQ(wrong->serverCode, -10);
  const auto unknown = b.Call<ServerResponseLoginParent>(
      [](ServerManager& m, auto cb) { m.LoginParent("nadie@example.org", "secreto123", "dev-b", cb); });
  EXPECT_EQ(unknown->serverCode, -9);
  const auto login = b.Call<ServerResponseLoginParent>(
      [](ServerManager& m, auto cb) { m.LoginParent("familia@example.org", "secreto123", "dev-b", cb); });
  ASSERT_TRUE(login && !login->HasErrors());
  ASSERT_TRUE(login->players.has_value());
  // The account and its list of players are stored first; the loop then fetches each player's data
  // and files it under that player's server id.
  b.storage->OnUserLoggedIn(login->userId, login->email, login->token, login->idCurrentPlayer,
                            *login->players);
  for (const auto& player : *login->players) {
    const auto data = b.Call<ServerResponseAllUserData>(
        [&](ServerManager& m, auto cb) { m.GetAllUserData(player.studentId.value_or(""), cb); });
    ASSERT_TRUE(data && !data->HasErrors()) << (data ? data->ErrorMessage() : "");
    b.storage->UpdatePlayerDataAfterLogin(player.studentId.value_or(""), *data);
  }
  // Local ids belong to one device, so the player is found through the server id. A result of 0 is
  // taken as not found.
  const int local = b.storage->databaseManager().GetIdUserForIdUserAtServer(playerId);
  ASSERT_NE(local, 0);
  const auto progress = b.storage->GetProgressForSlot(local, 1, 1, "slot_g");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->numExercisesCompleted, 6);
  EXPECT_EQ(progress->numComodines, 3);
  const auto info = b.storage->GetUserInfo(local);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, "Ana");
  // This is the true passed to SaveUserInfo on the first device, so the profile has travelled as
  // well as the progress.
  EXPECT_TRUE(info->leftHanded);
  // The server's last update date reads as a date, newer than "never".
  const auto last = b.Call<ServerResponseLastUpdateDate>(
      [&](ServerManager& m, auto cb) { m.GetLastUpdateForUser(playerId, cb); });
  ASSERT_TRUE(last && !last->HasErrors());
  EXPECT_EQ(last->serverCode, 1);
  EXPECT_GT(last->date, Tavol_Utils::Utils::GetDateMinValue());
  // Forgotten password: a mail in the server's folder. Log-out ends the session.
  const auto forgot =
      b.Call<ServerResponse>([](ServerManager& m, auto cb) { m.ForgetPassword("familia@example.org", cb); });
  EXPECT_FALSE(forgot->HasErrors());
  // The throwing form of is_empty is used, so a mail folder that was never created fails the test
  // just as an empty one does.
  EXPECT_FALSE(std::filesystem::is_empty(dir / "server" / "mail"));
  const auto out =
      b.Call<ServerResponse>([&](ServerManager& m, auto cb) { m.LogOut(login->userId, "dev-b", cb); });
  EXPECT_FALSE(out->HasErrors());
}

TEST_F(GameClient, SchoolStudentConnectsByCodeAndSeesTheReinforcementMarks) {
  const std::string school = Admin({"create-school", "proj-1", "CEIP Sol"});
  // The first line of the create-school output is used as the school's id. The create-students
  // output is then read as two words separated by white space, the code and the student's id.
  std::istringstream created(Admin({"create-students", school.substr(0, school.find('\n')), "Marta"}));
  std::string code, id;
  created >> code >> id;
  // Each argument joins a slot and its course with a colon; the same pairs are expected back from
  // the server at the end of the test.
  Admin({"set-reinforcement", code, "slot_a:1", "slot_g:2"});

  Device d(process.url(), dir / "device-c");
  ASSERT_TRUE(d.Ready());
  std::string typed = code;  // typed in lower case: the panel sends it in capitals to the login
  // The cast to unsigned char is needed because tolower and toupper are undefined for negative
  // char values.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string upper = typed;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto login = d.Call<ServerResponseLoginStudent>(
      [&](ServerManager& m, auto cb) { m.LoginStudent(upper, "dev-c", cb); });
  ASSERT_TRUE(login && !login->HasErrors()) << (login ? login->ErrorMessage() : "");
  EXPECT_EQ(login->studentId, id);
  // The data request carries the lower-case code although the login used capitals, so the server
  // has to accept the code in this form too.
  const auto data =
      d.Call<ServerResponseAllUserData>([&](ServerManager& m, auto cb) { m.GetAllUserData(typed, cb); });
  ASSERT_TRUE(data && !data->HasErrors());
  d.storage->OnStudentLogIn(login->studentId, *data);
  EXPECT_EQ(d.storage->GetIdUserAtServerForCurrentUser(), id);
  const auto refuerzos =
      d.Call<ServerResponseRefuerzos>([&](ServerManager& m, auto cb) { m.GetRefuerzosForUser(id, cb); });
  ASSERT_TRUE(refuerzos && !refuerzos->HasErrors());
  // The size is asserted first so that the indexing below stays in range. The checks also fix the
  // order, slot_a before slot_g.
  ASSERT_EQ(refuerzos->listRefuerzosInfo.size(), 2u);
  EXPECT_EQ(refuerzos->listRefuerzosInfo[0].slotId, "slot_a");
  EXPECT_EQ(refuerzos->listRefuerzosInfo[0].curso, 1);
  EXPECT_EQ(refuerzos->listRefuerzosInfo[1].curso, 2);
  // A wrong code is refused the way the panel expects (an error, no student id).
  const auto wrong = d.Call<ServerResponseLoginStudent>(
      [](ServerManager& m, auto cb) { m.LoginStudent("ZZZZZZZZZZZZ", "dev-c", cb); });
  EXPECT_TRUE(wrong->HasErrors());
}

}  // namespace
