// The parent account screens on a world built here: the real login and registration scenes, a real
// ServerManager against a loopback server answering as the protocol says, and a real StorageManager on a
// SQLite file in a temporary folder. Time runs virtually; only the loopback answers take real time.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/FlotanteForgotPasswordController.h"
#include "app/account/LoginScene.h"
#include "app/account/LoginView_SC.h"
#include "app/account/Login_SC.h"
#include "app/account/ParentalController.h"
#include "app/account/RegisterFormController.h"
#include "app/account/RegisterScene.h"
#include "app/account/Register_SC.h"
#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/storage/StorageManager.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Tavol_Login::Login_SC;
using Tavol_Login::LoginView_SC;
using Tavol_Register::RegisterFormController;
using Tavol_Register::RegisterInputs;
using Tavol_Server::ServerManager;
using Tavol_Storage::StorageManager;
using Tavol_Utils::AppConnectionType;
using testsupport::TestHttpResponse;
using Errors = RegisterFormController::RegisterErrors;
using Messages = LoginView_SC::TloginMessages;
using Screen = Tavol_Login::FlotanteForgotPasswordController::TScreen;

// --- The registration checks -------------------------------------------------------------------------

TEST(RegisterChecks, EachRuleInItsOrderWithTheLengthLimitJustUnderAndExactly) {
  // errors is compared as a whole vector, so a case fixes the order of the reported errors and
  // rules out extra ones, not just that one of them is present.
  struct Case {
    const char* what;
    RegisterInputs inputs;
    std::vector<Errors> errors;
  };
  // This address passes both e-mail rules, so a case built on it fails only through the field it
  // changes.
  const std::string ok = "ana@correo.es";
  // The two emoji cases settle how length is counted. The emoji takes four bytes, one code point
  // and two UTF-16 units, so "123456" plus the emoji is 10 bytes, 7 code points and 8 units, and
  // passes; "12345" plus the emoji is 9 bytes, 6 code points and 7 units, and is too short.
  // Counting bytes would accept both and counting code points would refuse both. An empty password
  // also keeps the password rules quiet: "" against "x" gives EMPTY but no PASSWORD_MISMATCH or
  // PASSWORD_LENGHT, while the e-mail rules still run.
  const Case cases[] = {
      {"all empty", {"", "", "", ""}, {Errors::EMPTY}},
      {"one confirmation empty", {ok, ok, "12345678", ""}, {Errors::EMPTY}},
      {"all well", {ok, ok, "12345678", "12345678"}, {}},
      {"seven characters", {ok, ok, "1234567", "1234567"}, {Errors::PASSWORD_LENGHT}},
      {"eight with an accent (one text unit each)", {ok, ok, "contraseñ", "contraseñ"}, {}},
      {"eight text units, one of them a pair",
       {ok, ok, "123456\xF0\x9F\x98\x80", "123456\xF0\x9F\x98\x80"},
       {}},
      {"seven text units, one of them a pair",
       {ok, ok, "12345\xF0\x9F\x98\x80", "12345\xF0\x9F\x98\x80"},
       {Errors::PASSWORD_LENGHT}},
      {"at sign but no dot", {"ana@correo", "ana@correo", "12345678", "12345678"}, {Errors::EMAIL_MALFORMED}},
      {"dot but no at sign",
       {"ana.correo.es", "ana.correo.es", "12345678", "12345678"},
       {Errors::EMAIL_MALFORMED}},
      {"dot before the at sign counts", {"a.b@c", "a.b@c", "12345678", "12345678"}, {}},
      {"letter case differs", {"Ana@correo.es", ok, "12345678", "12345678"}, {Errors::EMAIL_MISMATCH}},
      {"no trimming", {ok + " ", ok, "12345678", "12345678"}, {Errors::EMAIL_MISMATCH}},
      {"passwords differ", {ok, ok, "12345678", "12345679"}, {Errors::PASSWORD_MISMATCH}},
      {"everything wrong",
       {"ana", "anb", "123", "124"},
       {Errors::EMAIL_MISMATCH, Errors::EMAIL_MALFORMED, Errors::PASSWORD_MISMATCH, Errors::PASSWORD_LENGHT}},
      {"empty first, then the e-mail mismatch",
       {ok, "otra@correo.es", "", "x"},
       {Errors::EMPTY, Errors::EMAIL_MISMATCH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The check is static and takes the minimum length as an argument, here 8, so these cases need
    // no world, scene or server.
    EXPECT_EQ(RegisterFormController::CheckRegisterInputs(c.inputs, 8), c.errors);
  }
}

// --- The login message for each server code ---------------------------------------------------------

TEST(LoginMessages, TheServerCodeChoosesTheMessage) {
  // Two codes have a message of their own. The other three, 0 among them, share LOGIN_FAILED, so a
  // new server code that needs its own text needs a row here as well.
  const struct {
    int code;
    Messages message;
  } cases[] = {{-10, Messages::WRONG_PASSWORD},
               {-9, Messages::WRONG_EMAIL},
               {-3, Messages::LOGIN_FAILED},
               {-1, Messages::LOGIN_FAILED},
               {0, Messages::LOGIN_FAILED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Login_SC::MessageForServerCode(c.code), c.message);
  }
}

// --- The screens against a loopback server -----------------------------------------------------------

Tavol_Storage::DefaultUser_SO TestDefaults() {
  // Luna and Sol are the names the tests look for whenever no account is stored on the device, and
  // cara_01 with cuerpo_01 is the outfit expected on a player who arrives wearing nothing.
  // Changing either here means changing those expectations.
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}},
                               {2, "Sol", "", false, {"cara_01", "cuerpo_01"}}};
  return defaults;
}

// lastStudentId names the middle student on purpose of the checks: a login that just selected the
// first or the last player in the list would not end on S-2.
constexpr const char* kThreePlayers = R"({"CODE":1,"MESSAGE":"ok",
  "USER":{"userId":"U-1","email":"familia@example.org","token":"tok-1","lastStudentId":"S-2"},
  "STUDENTS":[{"studentId":"S-1","name":"Ana","surname":"Gil","zurdo":0,"lastUpdate":"01/02/2025 10:00:00"},
              {"studentId":"S-2","name":"Leo","surname":"Gil","zurdo":1,"lastUpdate":"01/02/2025 10:00:00"},
              {"studentId":"S-3","name":"Eva","surname":"Gil","zurdo":0,"lastUpdate":"01/02/2025 10:00:00"}]})";

// The id is written in two places, userData and CostumesEquipedByUser, and both must name the same
// student. The stars value comes back from storage as numExercisesCompleted. The name "x" differs
// from the names in kThreePlayers, which shows whether a player's name is taken from this answer
// or kept from the login answer.
std::string AllData(const std::string& id, int stars) {
  return R"({"userData":{"studentId":")" + id + R"(","points":7,"name":"x","surname":"Gil","zurdo":0,
    "lastUpdate":"01/02/2025 10:00:00"},
    "progres":[{"slotId":"slot_pri_ort_01","course":1,"stars":)" +
         std::to_string(stars) +
         R"(,"comodines":2,"areaId":0}],
    "CostumesEquipedByUser":{"idUser":")" +
         id + R"(","cara":"cara_01","cuerpo":"cuerpo_01"}})";
}

// The interface's global texts, from the catalogue's source, so the messages compared below are real.
Tavol_Language::Translations_SO GlobalTexts() {
  std::string text;
  // The path is relative, so the tests have to run from the folder that holds assets. EXPECT
  // rather than ASSERT is used because a function that returns a value cannot contain a gtest
  // ASSERT.
  EXPECT_TRUE(engine::ReadWholeFile("assets/texts/translations.json", text));
  // With false as the last argument a malformed text gives a discarded value instead of an
  // exception. is_object() is then false, the loop is skipped and the table stays empty.
  const nlohmann::json source = nlohmann::json::parse(text, nullptr, false);
  // The source maps name to language to text, while FromJson is given a list. An entry {"A":
  // {"es": "x"}} becomes {"idLocalizedText": "A", "translations": [{"language": "es",
  // "translatedText": "x"}]}.
  nlohmann::json table = {{"listTranslations", nlohmann::json::array()}};
  if (source.is_object() && source.contains("texts")) {
    for (const auto& [name, languages] : source["texts"].items()) {
      nlohmann::json entry = {{"idLocalizedText", name}, {"translations", nlohmann::json::array()}};
      for (const auto& [language, translated] : languages.items())
        entry["translations"].push_back({{"language", language}, {"translatedText", translated}});
      table["listTranslations"].push_back(entry);
    }
  }
  return Tavol_Language::Translations_SO::FromJson(table.dump()).value_or(Tavol_Language::Translations_SO{});
}

// Shared ground for the account tests. SetUp builds the managers in one persistent object, waits
// until they are initialised and online, and registers the scenes; a test then opens a scene, acts
// through its widgets and compares the screen, the database file and the requests the server
// recorded.
class AccountScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The managers are reached through static calls such as IsInitialized(), so their state is
    // reset before the world is built and again in TearDown. One test then does not start with the
    // managers of another.
    Forget();
    // The routes are set before the managers exist, so a request sent while they start already
    // finds its answer. The fallback reports success for paths a test gives no route of its own.
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
    server.SetFallback(TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"));
    {
      // The inner braces end this scope before RunUntil steps the world for the first time.
      engine::World::BuildScope scope(world);
      engine::GameObject& managers = world.CreateObject("Managers");
      // The tests load Login, Register and Home in turn, and the managers have to outlive those
      // changes: app, serverManager and storage are plain pointers kept for the whole test.
      world.DontDestroyOnLoad(managers);
      app = &managers.AddComponent<Tavol_Utils::AppManager>();
      managers.AddComponent<Tavol_Language::LanguageManager>().SetGlobalTable(GlobalTexts());
      serverManager = &managers.AddComponent<ServerManager>();
      serverManager->SetUrlAPI(server.BaseUrl());
      serverManager->SetProjectId("proj");
      storage = &managers.AddComponent<StorageManager>();
      // Folder, default players and key store options are set before the first frame runs, so that
      // the storage manager starts on the temporary folder.
      storage->uploader = &uploader;
      storage->defaultUserInfo = TestDefaults();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol-test", dir / "keys", false};
    }
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against managers
    // that did not start or are still offline.
    ASSERT_TRUE(RunUntil([] { return ServerManager::IsInitialized() && StorageManager::IsInitialized(); }));
    ASSERT_TRUE(RunUntil([this] { return serverManager->IsOnline(); }));
    // Home is a scene with a single object. Registration can then leave for "Home" without the
    // real home screen being built, and the change shows in the Register objects disappearing.
    world.RegisterScene("Home", [](engine::World& w) { w.CreateObject("HomeStandIn"); });
    Tavol_Login::RegisterLoginScene(world);
    Tavol_Register::RegisterRegisterScene(world);
  }
  void TearDown() override { Forget(); }
  static void Forget() {
    ServerManager::ResetForTests();
    StorageManager::ResetForTests();
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
  }

  // Steps the world together with the HTTP client, because a plain RunFor advances virtual time
  // while a loopback answer takes real time. Callers assert on the result, so an answer that does
  // not come in time fails the test.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 15) {
    return testsupport::StepUntilAnswered(world, &serverManager->httpClient(), done, maxSeconds);
  }

  // The frames after loading give the new scene time to appear before the callers search it for
  // their objects.
  void OpenScene(const char* name) {
    world.LoadScene(name);
    world.RunFrames(3);
  }
  // Sets view and login, which the other helpers dereference, so it has to come before LogIn,
  // MessageTitle or any direct use of the view. The helpers return void because a gtest ASSERT
  // leaves its function with a bare return.
  void OpenLogin() {
    OpenScene("Login");
    view = world.FindObjectOfType<LoginView_SC>();
    login = world.FindObjectOfType<Login_SC>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([this] { return view->ready(); }));
  }
  void LogIn(const std::string& email, const std::string& password) {
    view->inputEmail.get()->SetText(email);
    view->inputPassword.get()->SetText(password);
    view->btnAccept.get()->Click();
    // Time has to pass between the click and the wait. Straight after Click the login may not be
    // busy yet and no request may be pending, and the wait below would be satisfied before
    // anything had happened.
    world.RunFor(0.4);
    // Both conditions are needed. A login sends several requests one after another, so Pending()
    // can be 0 between two of them while the login is still busy.
    ASSERT_TRUE(RunUntil([this] { return !login->busy() && serverManager->httpClient().Pending() == 0; }));
  }
  // The device's players, from the players' table itself.
  std::vector<std::string> PlayerNames() {
    // A connection of its own reads the file directly, so the result does not depend on what
    // StorageManager holds in memory. SQLiteCpp opens read-only by default: a missing file throws
    // instead of being created. Ordering by idUser keeps the list comparable with the order in
    // which the players were stored.
    SQLite::Database db((dir / "data" / "database.db").string());
    SQLite::Statement query(db, "SELECT name FROM Users ORDER BY idUser");
    std::vector<std::string> names;
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
  }
  std::string SelectedPlayer() {
    SQLite::Database db((dir / "data" / "database.db").string());
    // execAndGet returns the first column of the first row, and throws when no player is selected,
    // which fails the test.
    return db.execAndGet("SELECT idUserAtServer FROM Users WHERE currentSelected = 1").getString();
  }
  std::string MessageTitle() {
    // "(none)" keeps a hidden or missing message apart from one shown with an empty title, and
    // makes the failure output readable.
    auto* messages = view->messagesController.get();
    return messages != nullptr && messages->IsShown() ? messages->titleText() : std::string("(none)");
  }

  // Members are destroyed in reverse order of declaration, so the world goes before the server and
  // the temporary folder that its managers work with. Keep dir and server above it.
  testsupport::TempDir dir;
  testsupport::TestHttpServer server;
  engine::World world;
  Tavol_Server::ServerManagerUploader uploader;
  Tavol_Utils::AppManager* app = nullptr;
  ServerManager* serverManager = nullptr;
  StorageManager* storage = nullptr;
  LoginView_SC* view = nullptr;
  Login_SC* login = nullptr;
};

TEST_F(AccountScreensTest, ARefusedOrFailedLoginShowsItsMessageHidesTheSpinnerAndChangesNothingLocal) {
  OpenLogin();
  EXPECT_TRUE(view->containerLogin.get()->activeSelf());
  EXPECT_FALSE(view->containerLogout.get()->activeSelf());
  // The rows cover different ways to fail: a refusal with a known code, one with another code, a
  // body that is not JSON, an HTTP 500 and a connection that is cut. The last four share one
  // message, and none of the six may touch the players or the stored account.
  const struct {
    const char* what;
    TestHttpResponse answer;
    Messages message;
  } cases[] = {
      {"wrong password", TestHttpResponse::Json(R"({"CODE":-10,"MESSAGE":"no"})"), Messages::WRONG_PASSWORD},
      {"unknown e-mail", TestHttpResponse::Json(R"({"CODE":-9,"MESSAGE":"no"})"), Messages::WRONG_EMAIL},
      {"other code", TestHttpResponse::Json(R"({"CODE":-3,"MESSAGE":"no"})"), Messages::LOGIN_FAILED},
      {"garbage", TestHttpResponse::Text("<html>oops"), Messages::LOGIN_FAILED},
      {"server error", TestHttpResponse::Json("{}", 500), Messages::LOGIN_FAILED},
      {"dropped", TestHttpResponse::Dropped(), Messages::LOGIN_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetRoute("POST", "/users/loginFromApp", c.answer);
    LogIn("familia@example.org", "secreto123");
    EXPECT_EQ(MessageTitle(), view->MessageTitle(c.message));
    EXPECT_FALSE(view->spinnerController.get()->IsSpinning());
    // Luna and Sol are still there because the default players may be replaced only after the
    // server has accepted the login.
    EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Luna", "Sol"}));
    std::string email;
    EXPECT_FALSE(storage->IsAnyUserLogged(email));
    EXPECT_EQ(app->ConnectionType, AppConnectionType::NO_CONNECTION);
    EXPECT_TRUE(view->containerLogin.get()->activeSelf());
    // The message is closed and given a second to go away, so the next row's title cannot be one
    // left over from this row.
    view->messagesController.get()->ClickOk();
    world.RunFor(1);
  }
  // The fields went to the server exactly as typed, with the project and the device.
  const auto requests = server.RequestsTo("/users/loginFromApp");
  // Each row typed the same credentials, so the first recorded request is enough. The ASSERT on
  // the count protects the indexing that follows, and only the names of the last two fields are
  // checked, not their values.
  ASSERT_FALSE(requests.empty());
  const auto fields = requests.front().FormFields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"email", "familia@example.org"}));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"password", "secreto123"}));
  EXPECT_EQ(fields[2].first, "proyectId");
  EXPECT_EQ(fields[3].first, "deviceId");
}

TEST_F(AccountScreensTest, ALoginBringsTheAccountsPlayersAndFillsThemOneAfterAnotherInTheServersOrder) {
  server.SetRoute("POST", "/users/loginFromApp", TestHttpResponse::Json(kThreePlayers));
  std::mutex lock;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> arrivals;
  // The star matches any student id, so one handler serves all three players and records the order
  // in which they are asked for.
  server.SetHandler("GET", "/fenda/getAllData/*", [&](const testsupport::RecordedRequest& request) {
    // The path /fenda/getAllData/S-1 splits into "fenda", "getAllData" and "S-1", so the id is
    // segment 2.
    const std::string id = request.PathSegments().at(2);
    {
      std::lock_guard<std::mutex> guard(lock);
      arrivals.emplace_back(id, std::chrono::steady_clock::now());
    }
    // The second player's data fails: it is only logged, and the third still comes.
    TestHttpResponse answer = id == "S-2" ? TestHttpResponse::Json(R"({"CODE":-1,"MESSAGE":"no"})", 500)
                                          : TestHttpResponse::Json(AllData(id, id == "S-1" ? 3 : 5));
    // The delay makes the order visible in time. Requests sent together would arrive almost at
    // once, while requests that wait for each other arrive at least 150 ms apart; the checks below
    // ask for 140 ms to leave room for timer inaccuracy.
    answer.delay = std::chrono::milliseconds(150);
    return answer;
  });
  OpenLogin();
  LogIn("familia@example.org", "secreto123");

  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_EQ(arrivals[0].first, "S-1");
  EXPECT_EQ(arrivals[1].first, "S-2");
  EXPECT_EQ(arrivals[2].first, "S-3");
  // Each request waited for the answer before it (answers take 150 ms).
  EXPECT_GE(arrivals[1].second - arrivals[0].second, std::chrono::milliseconds(140));
  EXPECT_GE(arrivals[2].second - arrivals[1].second, std::chrono::milliseconds(140));

  // The names are those of the login answer, not the "x" that AllData carries, and the default
  // players are gone.
  EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Ana", "Leo", "Eva"}));
  // S-2 is selected although its own data request failed: the selection follows lastStudentId and
  // does not depend on that download.
  EXPECT_EQ(SelectedPlayer(), "S-2");
  // The first argument follows the login order, and 0 and 1 match the areaId and course in
  // AllData. S-1 was answered with 3 stars and S-3 with 5, so the values also show that no player
  // received another's progress; S-2 has none at all.
  EXPECT_EQ(storage->GetProgressForSlot(1, 0, 1, "slot_pri_ort_01")->numExercisesCompleted, 3);
  EXPECT_FALSE(storage->GetProgressForSlot(2, 0, 1, "slot_pri_ort_01").has_value());
  EXPECT_EQ(storage->GetProgressForSlot(3, 0, 1, "slot_pri_ort_01")->numExercisesCompleted, 5);
  std::string email;
  EXPECT_TRUE(storage->IsAnyUserLogged(email));
  EXPECT_EQ(email, "familia@example.org");
  EXPECT_EQ(app->ConnectionType, AppConnectionType::REGISTERED_WITH_PARENTS);
  EXPECT_FALSE(view->containerLogin.get()->activeSelf());
  EXPECT_TRUE(view->containerLogout.get()->activeSelf());
  EXPECT_EQ(view->txtUserEmail.get()->text(), "familia@example.org");
  EXPECT_FALSE(view->spinnerController.get()->IsSpinning());
  EXPECT_EQ(MessageTitle(), view->MessageTitle(Messages::LOGIN_SUCCESSFUL));
  // The password is nowhere in the database.
  std::string database;
  // Searching the raw bytes of the file covers every table and column at once, since SQLite stores
  // text as it is.
  ASSERT_TRUE(engine::ReadWholeFile(dir / "data" / "database.db", database));
  EXPECT_EQ(database.find("secreto123"), std::string::npos);
}

TEST_F(AccountScreensTest, EnteringWithAStoredLoginShowsTheLoggedInView) {
  // The account is put straight into storage before the scene opens, with no login request. The
  // view therefore has to find it there when it starts, not through the login flow.
  storage->OnUserLoggedIn("U-1", "familia@example.org", "tok", "S-1", {});
  OpenLogin();
  EXPECT_FALSE(view->containerLogin.get()->activeSelf());
  EXPECT_TRUE(view->containerLogout.get()->activeSelf());
  EXPECT_FALSE(view->txtSubtitle.get()->gameObject().activeSelf());
  EXPECT_EQ(view->txtUserEmail.get()->text(), "familia@example.org");
}

TEST_F(AccountScreensTest, LogoutWipesTheAccountAndBringsTheDefaultPlayersBackEvenWhenTheServerFails) {
  server.SetRoute("POST", "/users/loginFromApp", TestHttpResponse::Json(kThreePlayers));
  // This route answers with S-1's data whichever student is asked for, which is enough here: the
  // test needs an account with some progress to wipe, not three different players.
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(AllData("S-1", 3)));
  // Logging out on the device must not hang on the server's consent, so the answer combines an
  // error code with HTTP 500.
  server.SetRoute("POST", "/users/logOut", TestHttpResponse::Json(R"({"CODE":-2,"MESSAGE":"no"})", 500));
  OpenLogin();
  LogIn("familia@example.org", "secreto123");
  ASSERT_EQ(PlayerNames().size(), 3u);
  view->messagesController.get()->ClickOk();
  world.RunFor(1);

  view->ClickLogout();
  // Long enough for the logout to have begun and short enough for it to be unfinished, so the busy
  // flag and the spinner can be seen in the middle of it.
  world.RunFor(0.35);
  EXPECT_TRUE(login->busy());
  EXPECT_TRUE(view->spinnerController.get()->IsSpinning());
  ASSERT_TRUE(RunUntil([this] { return !login->busy() && serverManager->httpClient().Pending() == 0; }));
  EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Luna", "Sol"}));
  std::string email;
  EXPECT_FALSE(storage->IsAnyUserLogged(email));
  EXPECT_FALSE(storage->GetProgressForSlot(1, 0, 1, "slot_pri_ort_01").has_value());
  EXPECT_EQ(app->ConnectionType, AppConnectionType::NO_CONNECTION);
  EXPECT_TRUE(view->containerLogin.get()->activeSelf());
  // The typed address must not remain on the screen once the account has left the device.
  EXPECT_EQ(view->inputEmail.get()->text(), "");
  EXPECT_FALSE(view->spinnerController.get()->IsSpinning());
  // The server was asked to log the account out, with its id and the device.
  const auto logouts = server.RequestsTo("/users/logOut");
  ASSERT_EQ(logouts.size(), 1u);
  // Despite its name, the studentId field carries the account's id, U-1, and not that of a player
  // such as S-2.
  EXPECT_EQ(logouts[0].FormFields().at(0), (std::pair<std::string, std::string>{"studentId", "U-1"}));
}

TEST_F(AccountScreensTest, TheChangePasswordPageOpensOnlyPastTheGate) {
  // Addresses are recorded in openedUrls() instead of opening a browser. It is set before any
  // click that could open one.
  world.platform().SetRecordUrlsOnly(true);
  storage->OnUserLoggedIn("U-1", "familia@example.org", "tok", "S-1", {});
  OpenLogin();
  auto* gate = view->parentalController.get();
  ASSERT_NE(gate, nullptr);
  // The gate draws its question through this function. A constant 0 makes the draw the same on
  // every run.
  gate->randomIndex = [](int) { return 0; };
  view->ClickChangePassword();
  world.RunFor(1);
  ASSERT_TRUE(gate->IsShown());
  // Clicking the background leaves the gate without an answer, so no page may open. The gate must
  // then show again on the next click.
  gate->ClickBackground();
  world.RunFor(1);
  EXPECT_TRUE(world.platform().openedUrls().empty());
  view->ClickChangePassword();
  world.RunFor(1);
  // correctButton is read after the gate has opened for the second time, so it belongs to the
  // question now on screen.
  gate->ClickParentalButton(*gate->correctButton.get());
  world.RunFor(0.4);
  EXPECT_TRUE(world.platform().openedUrls().empty());  // half a second after the answer
  // 0.4 s and 0.3 s make 0.7 s since the right answer, past the half second; the check before it,
  // at 0.4 s, was still inside it.
  world.RunFor(0.3);
  ASSERT_EQ(world.platform().openedUrls().size(), 1u);
  // The path is appended without a slash of its own, so the base address has to end in one.
  EXPECT_EQ(world.platform().openedUrls()[0], server.BaseUrl() + "web/cambiar-contrasena");
}

TEST_F(AccountScreensTest, TheForgottenPasswordPanelsThreeScreens) {
  OpenLogin();
  auto* panel = view->forgotPasswordController.get();
  ASSERT_NE(panel, nullptr);
  // requests is a running total, because the server keeps its record from row to row: 0, 1, 2, 3.
  // In the first row the route would answer with success, so WRONG_EMAIL there can only come from
  // a check made before sending.
  const struct {
    const char* what;
    std::string email;
    TestHttpResponse answer;
    Screen screen;
    std::size_t requests;
  } cases[] = {
      {"empty e-mail: no request", "", TestHttpResponse::Json(R"({"CODE":1})"), Screen::WRONG_EMAIL, 0},
      {"sent", "familia@example.org", TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok"})"),
       Screen::PASSWORD_SENT, 1},
      {"not registered", "nadie@example.org", TestHttpResponse::Json(R"({"CODE":-9,"MESSAGE":"no"})"),
       Screen::WRONG_EMAIL, 2},
      {"garbage", "familia@example.org", TestHttpResponse::Text("not json"), Screen::WRONG_EMAIL, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetRoute("POST", "/users/newPass", c.answer);
    // The same panel object serves every row, so each opening has to bring back the MAIN screen
    // with its input and cancel button, whatever screen the previous row ended on.
    view->ClickForgotPassword();
    world.RunFor(0.4);
    ASSERT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->currentScreen, Screen::MAIN);
    EXPECT_TRUE(panel->inputEmail.get()->gameObject().activeSelf());
    EXPECT_TRUE(panel->buttonCancel.get()->activeSelf());
    EXPECT_EQ(
        panel->txtTitleMain.get()->text(),
        panel->translations.Own(Tavol_Language::LocalizedTextsDefinitions::LOGIN_HAS_OLVIDADO_PASSWORD));
    panel->inputEmail.get()->SetText(c.email);
    // ClickAccept depends on the screen: on MAIN it submits the address, and on an answer screen
    // it closes the panel, as the second call further down does.
    panel->ClickAccept();
    ASSERT_TRUE(RunUntil([&] { return !panel->busy(); }));
    EXPECT_EQ(panel->currentScreen, c.screen);
    EXPECT_FALSE(panel->inputEmail.get()->gameObject().activeSelf());
    EXPECT_FALSE(panel->buttonCancel.get()->activeSelf());
    EXPECT_FALSE(panel->spinnerController.get()->IsSpinning());
    EXPECT_EQ(server.RequestsTo("/users/newPass").size(), c.requests);
    panel->ClickAccept();  // closes from either answer screen
    world.RunFor(0.3);
    EXPECT_FALSE(panel->IsShown());
  }
  EXPECT_EQ(server.RequestsTo("/users/newPass").back().FormFields().at(0),
            (std::pair<std::string, std::string>{"email", "familia@example.org"}));
}

// --- Registration ------------------------------------------------------------------------------------

class RegisterScreenTest : public AccountScreensTest {
 protected:
  void OpenRegister() {
    OpenScene("Register");
    // Two objects share the work: form holds the inputs, their checks and the button, while screen
    // owns the message and the spinner shown around the request.
    form = world.FindObjectOfType<RegisterFormController>();
    screen = world.FindObjectOfType<Tavol_Register::Register_SC>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RunUntil([this] { return form->ready(); }));
  }
  void Fill(const RegisterInputs& inputs) {
    // The fields change one after another, so the form passes through mixed states, such as a new
    // e-mail beside the old confirmation. The tests look at it only after all four are set.
    form->inputEmail.get()->SetText(inputs.email);
    form->inputEmailConfirmation.get()->SetText(inputs.emailConfirmation);
    form->inputPassword.get()->SetText(inputs.password);
    form->inputPasswordConfirmation.get()->SetText(inputs.passwordConfirmation);
  }
  bool ErrorShown() { return form->lblRegisterErrors.get()->gameObject().activeSelf(); }
  std::string ErrorText() { return form->lblRegisterErrors.get()->text(); }
  std::string Title() {
    auto* messages = screen->messagesController.get();
    return messages != nullptr && messages->IsShown() ? messages->titleText() : std::string("(none)");
  }
  void Register() {
    form->btnRegister.get()->Click();
    // As in LogIn, the click needs time to take effect: before that there is no pending request
    // and no spinner, and the wait would end at once.
    world.RunFrames(2);
    ASSERT_TRUE(RunUntil([this] {
      return serverManager->httpClient().Pending() == 0 && !screen->spinnerController.get()->IsSpinning();
    }));
    world.RunFrames(2);
  }

  RegisterFormController* form = nullptr;
  Tavol_Register::Register_SC* screen = nullptr;
};

TEST_F(RegisterScreenTest, TheErrorLineAndTheButtonFollowTheInputsAndTheConditions) {
  OpenRegister();
  using Tavol_Language::LocalizedTextsDefinitions;
  EXPECT_FALSE(form->IsRegisterButtonEnabled());
  EXPECT_EQ(form->listRegisterErrors, std::vector<Errors>{Errors::EMPTY});
  // The address has an at sign but no dot, so EMAIL_MALFORMED is the only error and decides the
  // text of the line.
  Fill({"ana@correo", "ana@correo", "12345678", "12345678"});
  EXPECT_TRUE(ErrorShown());
  EXPECT_EQ(ErrorText(), form->translations.Own(LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_INCORRECTO));
  // With an empty field first, the line keeps what it showed.
  form->inputPassword.get()->SetText("");
  // The error list follows the inputs even when the visible line does not, so the list and the
  // text are checked separately.
  EXPECT_EQ(form->listRegisterErrors.front(), Errors::EMPTY);
  EXPECT_TRUE(ErrorShown());
  EXPECT_EQ(ErrorText(), form->translations.Own(LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_INCORRECTO));
  Fill({"ana@correo.es", "ana@correo.es", "1234567", "1234567"});
  EXPECT_EQ(ErrorText(), form->translations.Own(LocalizedTextsDefinitions::REGISTER_ERROR_PASSWORD_LONGITUD));
  Fill({"ana@correo.es", "ana@correo.es", "12345678", "12345678"});
  EXPECT_FALSE(ErrorShown());
  EXPECT_FALSE(form->IsRegisterButtonEnabled());  // the conditions are not accepted yet
  // The label's alpha shows the state of the button: 0.5 while it is disabled and 1 once it can be
  // used.
  EXPECT_FLOAT_EQ(form->lblBtnRegister.get()->color.a, 0.5f);
  // The button needs both an empty error list and accepted conditions. This click supplies the
  // second; the click further down takes it back, and the button is disabled again although the
  // inputs are still right.
  form->OnClickCheck();
  EXPECT_TRUE(form->btnCheckConditionsOn.get()->activeSelf());
  EXPECT_FALSE(form->btnCheckConditionsOff.get()->activeSelf());
  EXPECT_TRUE(form->IsRegisterButtonEnabled());
  EXPECT_FLOAT_EQ(form->lblBtnRegister.get()->color.a, 1.0f);
  form->OnClickCheck();
  EXPECT_FALSE(form->IsRegisterButtonEnabled());
}

TEST_F(RegisterScreenTest, AFailedRegistrationShowsItsMessageAndLeavesTheDeviceAsItWas) {
  OpenRegister();
  using Tavol_Language::LocalizedTextsDefinitions;
  // Code -7 has a title of its own; another code, an unreadable body and a cut connection share
  // the general one.
  const struct {
    const char* what;
    TestHttpResponse answer;
    LocalizedTextsDefinitions title;
  } cases[] = {
      {"e-mail in use", TestHttpResponse::Json(R"({"CODE":-7,"MESSAGE":"en uso"})"),
       LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_EN_USO},
      {"other code", TestHttpResponse::Json(R"({"CODE":-2,"MESSAGE":"no"})"),
       LocalizedTextsDefinitions::REGISTER_ERROR_IMPOSIBLE_REGISTRAR},
      {"garbage", TestHttpResponse::Text("{{{"),
       LocalizedTextsDefinitions::REGISTER_ERROR_IMPOSIBLE_REGISTRAR},
      {"dropped", TestHttpResponse::Dropped(), LocalizedTextsDefinitions::REGISTER_ERROR_IMPOSIBLE_REGISTRAR},
  };
  // The form is filled and the conditions accepted once, outside the loop. A failed attempt has to
  // keep both, or the button could not be clicked again for the next row.
  Fill({"ana@correo.es", "ana@correo.es", "12345678", "12345678"});
  form->OnClickCheck();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetRoute("POST", "/users/registerFromApp", c.answer);
    Register();
    EXPECT_EQ(Title(), screen->translations.Own(c.title));
    EXPECT_FALSE(screen->spinnerController.get()->IsSpinning());
    EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Luna", "Sol"}));
    EXPECT_EQ(app->ConnectionType, AppConnectionType::NO_CONNECTION);
    EXPECT_EQ(form->inputEmail.get()->text(), "ana@correo.es");
    screen->messagesController.get()->ClickOk();
    world.RunFor(1);
  }
}

TEST_F(RegisterScreenTest, ARegistrationWhosePlayersWearNoBodyOrFaceStoresTheAccountAndGoesHome) {
  // The account's lastStudentId is S-8, the very player whose costume fields are all empty, so the
  // selected player is the one who needs an outfit from the defaults. S-9 brings a complete one.
  server.SetRoute("POST", "/users/registerFromApp", TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok",
    "USER":{"userId":"U-9","email":"ana@correo.es","token":"tok-9","lastStudentId":"S-8"},
    "STUDENTS":[{"studentId":"S-8","name":"Jugador 1","surname":"","zurdo":0,"lastUpdate":""},
                {"studentId":"S-9","name":"Jugador 2","surname":"","zurdo":0,"lastUpdate":""}],
    "COSTUMES":[{"idUser":"S-8","cara":"","cuerpo":"","traje":"","pelo":""},
                {"idUser":"S-9","cara":"cara_01","cuerpo":"cuerpo_01"}]})"));
  OpenRegister();
  Fill({"ana@correo.es", "ana@correo.es", "12345678", "12345678"});
  form->OnClickCheck();
  Register();
  EXPECT_EQ(Title(), screen->translations.Own(Tavol_Language::LocalizedTextsDefinitions::REGISTER_EXITO));
  EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Jugador 1", "Jugador 2"}));
  std::string email;
  EXPECT_TRUE(storage->IsAnyUserLogged(email));
  EXPECT_EQ(email, "ana@correo.es");
  EXPECT_EQ(SelectedPlayer(), "S-8");
  // The player who came wearing nothing wears the first default player's items, and can be read back.
  const auto selected = storage->GetCurrentUserInfo();
  // A fatal check, because the lines after it dereference the optional.
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(selected->name, "Jugador 1");
  EXPECT_EQ(selected->listCostumeItemsEquipped, (std::vector<std::string>{"cara_01", "cuerpo_01"}));
  EXPECT_EQ(app->ConnectionType, AppConnectionType::REGISTERED_WITH_PARENTS);
  const auto fields = server.RequestsTo("/users/registerFromApp").at(0).FormFields();
  // Three fields and no more: the two confirmations are compared on the device and are not sent.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].second, "ana@correo.es");
  EXPECT_EQ(fields[1].second, "12345678");
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"proyectId", "proj"}));
  // Home three seconds later.
  world.RunFor(2.8);
  EXPECT_EQ(world.FindObjectOfType<Tavol_Register::Register_SC>(), screen);
  // 2.8 s and 0.4 s make 3.2 s, so the two checks sit on either side of the three seconds. Once
  // Home has replaced the scene, screen and form point to destroyed objects and must not be used
  // again.
  world.RunFor(0.4);
  EXPECT_EQ(world.FindObjectOfType<Tavol_Register::Register_SC>(), nullptr);
}

}  // namespace
