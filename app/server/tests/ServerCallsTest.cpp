// The account, upload and download calls against a loopback server: exact requests and judging.
#include <gtest/gtest.h>

#include "app/server/ServerManager.h"
#include "app/server/tests/ServerTestFixture.h"

namespace {

using engine::LogLevel;
using servertest::ServerFixture;
using servertest::TestHttpResponse;
using testsupport::PercentDecode;
using namespace Tavol_Server;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr ServerResponseStatus kOk = ServerResponseStatus::SUCCESS;
constexpr ServerResponseStatus kNet = ServerResponseStatus::NETWORK_ERROR;
constexpr ServerResponseStatus kResp = ServerResponseStatus::RESPONSE_ERROR;
constexpr ServerResponseStatus kParse = ServerResponseStatus::PARSING_ERROR;

// One judged answer: what the server sends and what the call must hand back.
struct JudgeCase {
  // Shown through SCOPED_TRACE, so a failed check inside a table loop tells which row it belongs
  // to.
  const char* name;
  TestHttpResponse answer;
  ServerResponseStatus status;
  int errorCode;                  // checked when status is not SUCCESS
  std::string errorMessage;       // idem
  const char* logLine = nullptr;  // a line that must be logged (prefix), or null
};

// Checks the part that all responses share: status, error flag, error data and the optional log
// line. The ASSERT inside leaves only this helper, so after a failure here the calling test still
// goes on to its own field checks.
void ExpectJudged(const ServerResponse& r, const JudgeCase& c, const engine::LogCapture& logs) {
  EXPECT_EQ(r.Status(), c.status) << ServerResponseStatusName(r.Status());
  EXPECT_EQ(r.HasErrors(), c.status != kOk);
  if (c.status == kOk) {
    EXPECT_FALSE(r.errorData.has_value());
  } else {
    ASSERT_TRUE(r.errorData.has_value());
    EXPECT_EQ(r.errorData->code, c.errorCode);
    // The text of a network error comes from the transport and is not fixed, so it only has to be
    // non-empty. Response and parsing errors must carry the exact message of the row, which may be
    // empty.
    if (c.status != kNet) {
      EXPECT_EQ(r.errorData->message, c.errorMessage);
    } else {
      EXPECT_FALSE(r.errorData->message.empty());
    }
  }
  if (c.logLine != nullptr) {
    EXPECT_TRUE(logs.Contains(c.logLine)) << c.logLine;
  }
}

// ---- requests --------------------------------------------------------------------------------------------

TEST_F(ServerFixture, GetCallsPutEachParameterInItsOwnEncodedSegment) {
  // The body does not matter here: the responses are dropped and only the recorded request paths
  // are compared.
  server.SetRoute("GET", "/fenda/*", TestHttpResponse::Json(R"({"CODE":0})"));
  CreateReadyManager();
  // Holds the characters that would change a URL if sent raw: a slash would split the segment, a
  // question mark or hash would end the path, and a bare percent sign would read as the start of
  // an escape.
  const std::string hostile = "a/b c?d#e%..";
  Call<ServerResponseLoginStudent>([&](ServerManager& m, auto cb) { m.LoginStudent(hostile, "dev/1", cb); });
  Call<ServerResponseAllUserData>([&](ServerManager& m, auto cb) { m.GetAllUserData(hostile, cb); });
  // An id made only of two dots is a special case, because a path segment like that normally means
  // the parent folder. It must arrive as a segment of its own, not swallow the one before it.
  Call<ServerResponseLastUpdateDate>([&](ServerManager& m, auto cb) { m.GetLastUpdateForUser("..", cb); });
  Call<ServerResponseRefuerzos>([&](ServerManager& m, auto cb) { m.GetRefuerzosForUser("s 1", cb); });
  const auto requests = server.RequestsTo("/fenda/*");
  ASSERT_EQ(requests.size(), 4u);
  struct Expected {
    std::vector<std::string> segments;
  };
  const std::vector<Expected> expected = {
      {{"fenda", "login", hostile, "proj-1", "dev/1"}},
      {{"fenda", "getAllData", hostile, "proj-1"}},
      {{"fenda", "getLastUpdateDate", "..", "proj-1"}},
      {{"fenda", "getRefuerzosFenda", "s 1", "proj-1"}},
  };
  // Compared by position: the calls above are made one after another, so the requests are expected
  // in the same order as the table.
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    const auto segments = requests[i].PathSegments();
    // Stops before the inner loop could index past the expected list. The count is a check too:
    // login has five segments, and a raw slash in "dev/1" alone would make it six.
    ASSERT_EQ(segments.size(), expected[i].segments.size()) << requests[i].target;
    for (size_t s = 0; s < segments.size(); ++s) {
      EXPECT_EQ(PercentDecode(segments[s], false), expected[i].segments[s]) << requests[i].target;
    }
  }
}

TEST_F(ServerFixture, FormCallsSendTheirFieldsInOrder) {
  server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
  CreateReadyManager();
  // Keys 0 to 7 each belong to one named form field, as costumeFields below shows. The empty
  // values at 2, 4 and 6 must still be sent as empty fields, while key 9 has no field and must
  // leave no trace in the form.
  const CostumeItemsDictionary costumes = {{0, "cara1"},  {1, "cuerpo1"}, {2, ""},
                                           {3, "pelo 3"}, {4, ""},        {5, "gafas&5"},
                                           {6, ""},       {7, "extra7"},  {9, "ignored"}};
  const auto ignore = [](const auto&) {};
  // The ampersand here and the plus sign in the next password have a meaning of their own in a
  // form body. Sent unencoded, the first would split the field in two and the second would be read
  // as a space.
  manager->LoginParent("ana@x.es", "s3cr&t pw", "dev1", ignore);
  manager->Register("ana@x.es", "pw+1", ignore);
  manager->LogOut("user9", "dev1", ignore);
  manager->ForgetPassword("ana@x.es", ignore);
  // The numbers all differ so that swapped arguments show up: 12 must arrive as robPoints, 5 as
  // success, 3 as course and 2 as comodines.
  manager->SaveProgress("st1", 12, 5, "slot-a", 3, 2, "03/07/2024 09:05:03", ignore);
  manager->SaveRobotSession("st1", 40, 7, {"s1", "s2", "s3"}, "03/07/2024 09:05:03", ignore);
  // The same call with no failed slots. The list must be sent as "[]" and not left out, where the
  // call above gives "[s1,s2,s3]" without spaces or quotes.
  manager->SaveRobotSession("st1", 40, 7, {}, "d", ignore);
  manager->UpdateRobotScore("st1", 41, "d2", ignore);
  manager->SavePlayerInfo("st1", "Begoña", "Pérez", true, costumes, "d3", ignore);
  manager->SaveCostumeItemAvailableForUser("st1", "item7", 4, "01/02/2024 10:00:00", "d4", ignore);
  manager->ResetUserData("st1", "N", "S", false, costumes, "d5", ignore);
  // Twelve is the eleven calls above plus one request that is not a POST, which the filter below
  // removes before the counts are compared.
  ASSERT_TRUE(server.WaitForRequests(12, std::chrono::seconds(10)));
  // Arrival at the server is not the end of a call. Waiting until nothing is pending lets the
  // responses be handled too, so the log check at the end also covers what is written at that
  // point.
  RunUntil([&] { return manager->httpClient().Pending() == 0; });

  const Fields costumeFields = {{"cara", "cara1"},  {"cuerpo", "cuerpo1"},  {"traje", ""},
                                {"pelo", "pelo 3"}, {"barba", ""},          {"gafas", "gafas&5"},
                                {"gorro", ""},      {"accesorio", "extra7"}};
  // The eight costume fields come last, after lastUpdate, in both calls that send them. Field
  // lists are compared as ordered sequences, so appending them anywhere else would fail.
  auto withCostumes = [&](Fields fields) {
    fields.insert(fields.end(), costumeFields.begin(), costumeFields.end());
    return fields;
  };
  const std::vector<std::pair<std::string, Fields>> expected = {
      {"/users/loginFromApp",
       {{"email", "ana@x.es"}, {"password", "s3cr&t pw"}, {"proyectId", "proj-1"}, {"deviceId", "dev1"}}},
      {"/users/registerFromApp", {{"email", "ana@x.es"}, {"password", "pw+1"}, {"proyectId", "proj-1"}}},
      {"/users/logOut", {{"studentId", "user9"}, {"proyectId", "proj-1"}, {"deviceId", "dev1"}}},
      {"/users/newPass", {{"email", "ana@x.es"}}},
      {"/fenda/saveProgress",
       {{"studentId", "st1"},
        {"proyectId", "proj-1"},
        {"robPoints", "12"},
        {"success", "5"},
        {"slotId", "slot-a"},
        {"course", "3"},
        {"comodines", "2"},
        {"lastUpdate", "03/07/2024 09:05:03"}}},
      {"/fenda/saveBotData",
       {{"studentId", "st1"},
        {"proyectId", "proj-1"},
        {"robPoints", "40"},
        {"success", "7"},
        {"slotIdFailed", "[s1,s2,s3]"},
        {"lastUpdate", "03/07/2024 09:05:03"}}},
      {"/fenda/saveBotData",
       {{"studentId", "st1"},
        {"proyectId", "proj-1"},
        {"robPoints", "40"},
        {"success", "7"},
        {"slotIdFailed", "[]"},
        {"lastUpdate", "d"}}},
      {"/fenda/updateRobotScore",
       {{"studentId", "st1"}, {"proyectId", "proj-1"}, {"puntos", "41"}, {"lastUpdate", "d2"}}},
      {"/fenda/saveAvatarData", withCostumes({{"studentId", "st1"},
                                              {"proyectId", "proj-1"},
                                              {"nombre", "Begoña"},
                                              {"apellido", "Pérez"},
                                              {"zurdo", "1"},
                                              {"lastUpdate", "d3"}})},
      {"/fenda/saveAvatarElement",
       {{"studentId", "st1"},
        {"proyectId", "proj-1"},
        {"idCostumeItem", "item7"},
        {"equippedByDefault", "0"},
        {"dateWhenAvaliable", "01/02/2024 10:00:00"},
        {"categorie", "4"},
        {"lastUpdate", "d4"}}},
      {"/fenda/resetUserData", withCostumes({{"studentId", "st1"},
                                             {"proyectId", "proj-1"},
                                             {"nombre", "N"},
                                             {"apellido", "S"},
                                             {"zurdo", "0"},
                                             {"lastUpdate", "d5"}})},
  };
  auto requests = server.RequestsTo("/*");
  requests.erase(
      std::remove_if(requests.begin(), requests.end(), [](const auto& r) { return r.method != "POST"; }),
      requests.end());
  ASSERT_EQ(requests.size(), expected.size());
  // Requests may arrive in any order over parallel connections: match each expectation to one request.
  std::vector<bool> used(requests.size(), false);
  // Each expectation claims one request that no other has taken. Without the used marks, the two
  // saveBotData expectations could both be met by a single request if their fields were ever made
  // equal, and a lost one would pass unnoticed.
  for (const auto& [path, fields] : expected) {
    bool found = false;
    for (size_t i = 0; i < requests.size() && !found; ++i) {
      if (!used[i] && requests[i].path == path && requests[i].FormFields() == fields) {
        used[i] = found = true;
        EXPECT_EQ(requests[i].Header("Content-Type"), "application/x-www-form-urlencoded");
      }
    }
    EXPECT_TRUE(found) << path;
  }
  // Passwords travel only in POST bodies, and are never logged.
  for (const auto& entry : logs.Entries()) {
    EXPECT_EQ(entry.text.find("s3cr&t"), std::string::npos) << entry.text;
  }
}

// ---- judging of the account calls ----------------------------------------------------------------------

TEST_F(ServerFixture, LoginStudentJudging) {
  // This call is judged by whether studentId is there, not by CODE. An empty id is therefore a
  // success, and a body without one is a response error that takes its code and message from CODE
  // and MESSAGE. With HTTP 500 the good id in the body does not count.
  const std::vector<JudgeCase> cases = {
      {"id present", TestHttpResponse::Json(R"({"studentId":"st9","points":33,"lastUpdate":"x"})"), kOk, 0,
       ""},
      {"empty id counts", TestHttpResponse::Json(R"({"studentId":""})"), kOk, 0, ""},
      {"no id", TestHttpResponse::Json(R"({"MESSAGE":"codigo malo","CODE":0})"), kResp, 0, "codigo malo"},
      {"not json", TestHttpResponse::Text("oops"), kParse, -1, "ERROR PARSEO",
       "[ServerManager] ERROR al parsear el json de alumno conectado al cole: "},
      {"http 500", TestHttpResponse::Json(R"({"studentId":"st9"})", 500), kNet, -1, ""},
  };
  // The test sends the row index as the student code, and it comes back as the third path segment
  // after "fenda" and "login". A request for /fenda/login/3/... thus picks row 3, the body "oops",
  // and a single handler serves the whole table.
  server.SetHandler("GET", "/fenda/login/*", [&](const testsupport::RecordedRequest& r) {
    return cases[std::stoul(r.PathSegments()[2])].answer;
  });
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto r = Call<ServerResponseLoginStudent>(
        [&](ServerManager& m, auto cb) { m.LoginStudent(std::to_string(i), "dev", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, cases[i], logs);
    if (i == 0) {
      EXPECT_EQ(r->studentId, "st9");
      EXPECT_EQ(r->robotScore, 33);
      EXPECT_EQ(r->lastUpdate, "x");
    } else if (r->HasErrors()) {
      EXPECT_EQ(r->studentId, "");
      EXPECT_EQ(r->robotScore, 0);
    }
  }
}

TEST_F(ServerFixture, LoginParentJudging) {
  // The second student has no lastUpdate, and lastStudentId names that student, not the first one.
  // This shows that the current player is taken from the field and not from the position in the
  // list.
  const std::string okBody =
      R"({"CODE":1,"MESSAGE":"ok","USER":{"userId":"u1","email":"a@b.es","token":"TOKEN-XYZ",
    "lastStudentId":"st2"},"STUDENTS":[{"studentId":"st1","name":"A","lastUpdate":"01/01/2024 00:00:00"},
    {"studentId":"st2","name":"B","zurdo":1}]})";
  // A refused login reports the fixed error code -1, whatever the server sent; the server's own
  // number is kept in serverCode. The "wrong password" row gives -1 in the error data and -10 in
  // serverCode.
  const std::vector<JudgeCase> cases = {
      {"ok", TestHttpResponse::Json(okBody), kOk, 0, ""},
      {"wrong password", TestHttpResponse::Json(R"({"CODE":-10,"MESSAGE":"pass"})"), kResp, -1, "pass"},
      {"no code", TestHttpResponse::Json(R"({"MESSAGE":"m"})"), kResp, -1, "m"},
      {"ok no students", TestHttpResponse::Json(R"({"CODE":1,"USER":{"userId":"u1"},"STUDENTS":[]})"), kOk, 0,
       ""},
      {"not json", TestHttpResponse::Json("{"), kParse, -1, "ERROR PARSEO",
       "[ServerManager] ATENCION: No se ha podido parsear la respuesta del Login."},
      {"dropped", TestHttpResponse::Dropped(), kNet, -1, "",
       "[ServerManager] ATENCION: Error de conectividad en la respuesta del LoginParent."},
  };
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    server.SetRoute("POST", "/users/loginFromApp", cases[i].answer);
    // Emptied for each row so that a line logged by an earlier row cannot satisfy this one, and so
    // that the warnings counted below belong to this call alone.
    logs.Clear();
    auto r = Call<ServerResponseLoginParent>(
        [&](ServerManager& m, auto cb) { m.LoginParent("a@b.es", "pw", "dev", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, cases[i], logs);
    const auto entries = logs.Entries();
    // Counts by prefix because the line ends with the received date. It is written once for each
    // student, with or without a date: two students give 2, an empty list gives 0.
    const int perPlayerWarnings =
        static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
          return e.text.starts_with("Deberia recibir del server la fecha del lastUpdate.");
        }));
    if (i == 0) {
      EXPECT_EQ(r->serverCode, 1);
      EXPECT_EQ(r->userId, "u1");
      EXPECT_EQ(r->token, "TOKEN-XYZ");
      EXPECT_EQ(r->email, "a@b.es");
      EXPECT_EQ(r->idCurrentPlayer, "st2");
      ASSERT_TRUE(r->players.has_value());
      ASSERT_EQ(r->players->size(), 2u);
      EXPECT_EQ(*(*r->players)[1].studentId, "st2");
      EXPECT_EQ((*r->players)[1].zurdo, 1);
      EXPECT_EQ(perPlayerWarnings, 2);
      EXPECT_TRUE(
          logs.Contains("Deberia recibir del server la fecha del lastUpdate. Fecha lastUpdate del json: "
                        "01/01/2024 00:00:00"));
      for (const auto& e : logs.Entries()) EXPECT_EQ(e.text.find("TOKEN-XYZ"), std::string::npos);
    } else if (i == 3) {
      // An empty STUDENTS list gives a list that is present but empty. Failed logins leave players
      // unset, so the two cases can be told apart.
      ASSERT_TRUE(r->players.has_value());
      EXPECT_TRUE(r->players->empty());
      EXPECT_EQ(perPlayerWarnings, 0);
    } else {
      EXPECT_FALSE(r->players.has_value());
      EXPECT_EQ(r->userId, "");
      // Row 1 keeps the server's -10, row 2 has no CODE and reads as 0, and the unparsed and
      // dropped answers give -1.
      EXPECT_EQ(r->serverCode, i == 1 ? -10 : (i == 2 ? 0 : -1));
    }
  }
}

TEST_F(ServerFixture, RegisterJudgingAndPlayers) {
  // The costume entries come in the opposite order to the students, so they can only be matched by
  // id. The first player has empty face and body and the second an empty suit, which shows how
  // empty items are treated in each place.
  const std::string okBody = R"({"CODE":1,"USER":{"userId":"u1","email":"a@b.es","token":"t"},
    "STUDENTS":[{"studentId":"p1","name":"Ana","surname":"Gil","zurdo":1},{"studentId":"p2","name":"Leo"}],
    "COSTUMES":[{"idUser":"p2","cara":"c2","cuerpo":"b2","traje":"","pelo":"h2","gorro":"g2"},
                {"idUser":"p1","cara":"","cuerpo":""}]})";
  // The entry with the unknown id "zz" stands between two good ones. It ends the matching there:
  // p1 keeps the costumes already read, p2 gets none although its entry follows, and the
  // registration as a whole still succeeds.
  const std::string mismatch = R"({"CODE":1,"STUDENTS":[{"studentId":"p1"},{"studentId":"p2"}],
    "COSTUMES":[{"idUser":"p1","cara":"c1","cuerpo":"b1"},{"idUser":"zz","cara":"x"},{"idUser":"p2","cara":"c2"}]})";
  // Two students with the same id, or one with no id, turn the whole answer into a parsing error
  // even though CODE is 1, and no player is handed back. A costume mismatch is milder: it is
  // logged and the result stays a success.
  const std::vector<JudgeCase> cases = {
      {"ok", TestHttpResponse::Json(okBody), kOk, 0, ""},
      {"mismatch", TestHttpResponse::Json(mismatch), kOk, 0, "",
       "[ServerResponseRegister] ERROR: No concuerdan los ids de usuarios enviados en el campo STUDENTS con "
       "los "
       "enviados en el campo COSTUMES"},
      {"email used", TestHttpResponse::Json(R"({"CODE":-7,"MESSAGE":"usado"})"), kResp, -1, "usado"},
      {"repeated id",
       TestHttpResponse::Json(R"({"CODE":1,"STUDENTS":[{"studentId":"p1"},{"studentId":"p1"}]})"), kParse, -1,
       "ERROR PARSEO", "[ServerManager] ATENCION: No se ha podido parsear la respuesta del Register."},
      {"missing id", TestHttpResponse::Json(R"({"CODE":1,"STUDENTS":[{"name":"x"}]})"), kParse, -1,
       "ERROR PARSEO"},
      {"http 404", TestHttpResponse::Json(okBody, 404), kNet, -1, "",
       "[ServerManager] ATENCION: Error de conectividad en la respuesta del Register."},
  };
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    server.SetRoute("POST", "/users/registerFromApp", cases[i].answer);
    logs.Clear();
    auto r = Call<ServerResponseRegister>([&](ServerManager& m, auto cb) { m.Register("a@b.es", "pw", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, cases[i], logs);
    if (i == 0) {
      EXPECT_EQ(r->serverCode, 1);
      EXPECT_EQ(r->userId, "u1");
      ASSERT_EQ(r->dictPlayersInfo.size(), 2u);
      EXPECT_EQ(r->dictPlayersInfo[0].first, "p1");
      EXPECT_EQ(r->dictPlayersInfo[0].second.name, "Ana");
      EXPECT_FALSE(r->dictPlayersInfo[0].second.leftHanded);  // "zurdo" is not read here
      // Body and face are listed even when empty, so this player gets two empty strings. The other
      // items appear only when they have a value, as the next check shows.
      EXPECT_EQ(r->dictPlayersInfo[0].second.costumesEquipped, (std::vector<std::string>{"", ""}));
      EXPECT_EQ(r->dictPlayersInfo[1].second.costumesEquipped,
                (std::vector<std::string>{"b2", "c2", "h2", "g2"}));  // body first, no empty suit
    } else if (i == 1) {
      EXPECT_EQ(r->FindPlayer("p1")->costumesEquipped, (std::vector<std::string>{"b1", "c1"}));
      EXPECT_TRUE(r->FindPlayer("p2")->costumesEquipped.empty());  // after the mismatch: ignored
    } else {
      EXPECT_TRUE(r->dictPlayersInfo.empty());
      EXPECT_EQ(r->serverCode, i == 2 ? -7 : -1);
    }
  }
}

TEST_F(ServerFixture, LogOutAndForgetPasswordJudging) {
  struct Case {
    JudgeCase judge;
    // Chooses the call under test, and with it the route that gets the answer.
    bool logOut;
  };
  // Unlike the parent login, these two calls pass the server's own number on as the error code: 2
  // and -3 here, where the login would give -1. Any row other than CODE 1 is expected to fail, and
  // the parsing message has its own wording.
  const std::vector<Case> cases = {
      {{"logout ok", TestHttpResponse::Json(R"({"CODE":1})"), kOk, 0, ""}, true},
      {{"logout code 2", TestHttpResponse::Json(R"({"CODE":2,"MESSAGE":"no"})"), kResp, 2, "no"}, true},
      {{"logout parse", TestHttpResponse::Json(""), kParse, -1, "Error de parseo",
        "[ServerManager] ATENCION: No se ha podido parsear la respuesta del Logout."},
       true},
      {{"logout net", TestHttpResponse::Json("{}", 500), kNet, -1, "",
        "[ServerManager] ATENCION: Error de conectividad en la respuesta del logOut."},
       true},
      {{"forget ok", TestHttpResponse::Json(R"({"CODE":1})"), kOk, 0, ""}, false},
      {{"forget unknown", TestHttpResponse::Json(R"({"CODE":-3,"MESSAGE":"no existe"})"), kResp, -3,
        "no existe"},
       false},
      {{"forget parse", TestHttpResponse::Text("nope"), kParse, -1, "Error de parseo",
        "[ServerManager] ATENCION: No se ha podido parsear la respuesta del ForgetPassword."},
       false},
      {{"forget net", TestHttpResponse::Dropped(), kNet, -1, "",
        "[ServerManager] ATENCION: Error de conectividad en la respuesta del ForgetPassword."},
       false},
  };
  CreateReadyManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.judge.name);
    // The log is not cleared between rows. That works because each expected line names its own
    // call and kind of failure, so no two rows look for the same text.
    server.SetRoute("POST", c.logOut ? "/users/logOut" : "/users/newPass", c.judge.answer);
    auto r = Call<ServerResponse>([&](ServerManager& m, auto cb) {
      if (c.logOut) {
        m.LogOut("u1", "dev", cb);
      } else {
        m.ForgetPassword("a@b.es", cb);
      }
    });
    ASSERT_TRUE(r);
    ExpectJudged(*r, c.judge, logs);
  }
}

// ---- judging of the uploads ---------------------------------------------------------------------------

TEST_F(ServerFixture, UploadJudging) {
  // The six uploads follow two rules. Progress and Session accept codes above 1 as well, and
  // together with Score they pass a refused code on in the error data. PlayerInfo, Costume and
  // Reset refuse the other codes tried here and report -1 instead: CODE 2, 0 and 5 all become -1.
  enum class Kind { Progress, Session, Score, PlayerInfo, Costume, Reset };
  struct Case {
    Kind kind;
    JudgeCase judge;
  };
  const auto json = [](const char* body) { return TestHttpResponse::Json(body); };
  // Some rows look alike but differ in kind. The body "[]" is valid JSON yet counts as a parsing
  // error because it is not an object, while a body cut off in transit counts as a network error,
  // since it did not arrive whole.
  const std::vector<Case> cases = {
      {Kind::Progress, {"progress code 1", json(R"({"CODE":1})"), kOk, 0, ""}},
      {Kind::Progress, {"progress code 2", json(R"({"CODE":2})"), kOk, 0, ""}},
      {Kind::Progress,
       {"progress code 0", json(R"({"CODE":0,"MESSAGE":"mal"})"), kResp, 0, "mal",
        "[ServerManager] ATENCION: No se ha podido subir la info del progreso al server."}},
      {Kind::Progress, {"progress code -4", json(R"({"CODE":-4,"MESSAGE":"m"})"), kResp, -4, "m"}},
      {Kind::Progress,
       {"progress parse", json("nope"), kParse, -1, "ERROR PARSEO",
        "[ServerManager] ATENCION: No se ha podido parsear la respuesta del SaveProgress."}},
      {Kind::Progress, {"progress 500", TestHttpResponse::Json(R"({"CODE":1})", 500), kNet, -1, ""}},
      {Kind::Session, {"session ok", json(R"({"CODE":3})"), kOk, 0, ""}},
      {Kind::Session,
       {"session fail", json(R"({"CODE":0,"MESSAGE":"x"})"), kResp, 0, "x",
        "[ServerManager] ATENCION: No se ha podido subir la info de la sesion del robot al server."}},
      {Kind::Session,
       {"session parse", json(""), kParse, -1, "ERROR PARSEO",
        "[ServerManager] ATENCION: No se ha podido parsear la respuesta de la subida de sesion del robot al "
        "server."}},
      {Kind::Score, {"score ok", json(R"({"CODE":1})"), kOk, 0, ""}},
      {Kind::Score,
       {"score fail", json(R"({"CODE":0,"MESSAGE":"x"})"), kResp, 0, "x",
        "[ServerManager] ATENCION: No se ha actualizar la puntuacion del robot en el server."}},
      {Kind::Score,
       {"score net", TestHttpResponse::Dropped(), kNet, -1, "",
        "[ServerManager] ATENCION: No se ha podido subir los nuevos puntos del robot al server."}},
      {Kind::PlayerInfo, {"player ok", json(R"({"CODE":1})"), kOk, 0, ""}},
      {Kind::PlayerInfo, {"player code 2", json(R"({"CODE":2,"MESSAGE":"dos"})"), kResp, -1, "dos"}},
      {Kind::PlayerInfo,
       {"player parse", json("[]"), kParse, -1, "ERROR PARSEO",
        "[ServerManager] ATENCION: No se ha podido parsear la respuesta del "
        "SaveCostumeItemsEquippedByUser."}},
      {Kind::PlayerInfo,
       {"player net", TestHttpResponse::Json("{}", 503), kNet, -1, "",
        "[ServerManager] ATENCION: Error de conectividad en la respuesta del "
        "SaveCostumeItemsEquippedByUser."}},
      {Kind::Costume, {"costume ok", json(R"({"CODE":1})"), kOk, 0, ""}},
      {Kind::Costume, {"costume code 0", json(R"({"CODE":0,"MESSAGE":"c"})"), kResp, -1, "c"}},
      {Kind::Costume,
       {"costume net", TestHttpResponse::Truncated(R"({"CODE":1,"MESSAGE":"abcdef"})"), kNet, -1, "",
        "[ServerManager] ATENCION: Error de conectividad en la respuesta del "
        "SaveCostumeItemAvailableForUser."}},
      {Kind::Reset, {"reset ok", json(R"({"CODE":1})"), kOk, 0, ""}},
      {Kind::Reset, {"reset code 5", json(R"({"CODE":5})"), kResp, -1, ""}},
      {Kind::Reset,
       {"reset net", TestHttpResponse::Dropped(), kNet, -1, "",
        "[ServerManager] ATENCION: Error de conectividad en la respuesta del ResetUserData."}},
  };
  CreateReadyManager();
  const CostumeItemsDictionary costumes = {{0, "a"}, {1, "b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.judge.name);
    // One route for all paths is enough, because a single upload runs per row and the path itself
    // is checked in the form test.
    server.SetRoute("POST", "/*", c.judge.answer);
    logs.Clear();
    // Holds the common base of the different response types. Calls with a type of their own check
    // their extra fields first and then copy the base part here, so one ExpectJudged serves all
    // six.
    std::optional<ServerResponse> r;
    switch (c.kind) {
      case Kind::Progress: {
        auto p = Call<ServerResponseSaveProgress>(
            [](ServerManager& m, auto cb) { m.SaveProgress("st1", 1, 6, "slotX", 2, 1, "d", cb); });
        ASSERT_TRUE(p);
        // These values are those passed to the call, not read from the answer, so they must be
        // right in the failed rows as well, including the one with HTTP 500.
        EXPECT_EQ(p->studentCode, "st1");
        EXPECT_EQ(p->idCurso, 2);
        EXPECT_EQ(p->idSlot, "slotX");
        EXPECT_EQ(p->numSuccessfullExercises, 6);
        // The call was given "d" as its date, which is no date at all. The response must still
        // carry a readable one, so it cannot be an echo of that argument.
        EXPECT_TRUE(Tavol_Utils::Utils::TryGetDateFromString(p->date).has_value());
        r = *p;
        break;
      }
      case Kind::Session: {
        auto s = Call<ServerResponseSaveRobotSession>([](ServerManager& m, auto cb) {
          m.SaveRobotSession("st1", 1, 2, {"a"}, "05/05/2024 10:00:00", cb);
        });
        ASSERT_TRUE(s);
        EXPECT_EQ(s->idStudent, "st1");
        EXPECT_EQ(s->lastUpdate, "05/05/2024 10:00:00");
        // The line is expected exactly once in each session row, refused and unparsed answers
        // included, so it does not depend on the outcome.
        EXPECT_EQ(logs.CountExact("Hemos enviado la sesion del robot con fecha: 05/05/2024 10:00:00"), 1);
        r = *s;
        break;
      }
      case Kind::Score:
        r = Call<ServerResponse>([](ServerManager& m, auto cb) { m.UpdateRobotScore("st1", 3, "d", cb); });
        break;
      case Kind::PlayerInfo:
        r = Call<ServerResponse>(
            [&](ServerManager& m, auto cb) { m.SavePlayerInfo("st1", "n", "s", false, costumes, "d", cb); });
        break;
      case Kind::Costume:
        r = Call<ServerResponse>([](ServerManager& m, auto cb) {
          m.SaveCostumeItemAvailableForUser("st1", "i", 1, "d", "d", cb);
        });
        break;
      case Kind::Reset:
        r = Call<ServerResponse>(
            [&](ServerManager& m, auto cb) { m.ResetUserData("st1", "n", "s", true, costumes, "d", cb); });
        break;
    }
    ASSERT_TRUE(r);
    ExpectJudged(*r, c.judge, logs);
  }
}

// ---- judging of the downloads -------------------------------------------------------------------------

TEST_F(ServerFixture, AllUserDataJudgingAndContents) {
  // Mixes complete and sparse entries on purpose: the second progress row has no stars and the
  // second costume only an id, so their missing fields must come out as 0 and false. The unknown
  // field must be ignored, and equippedByDefault 2 must count as true.
  const std::string full = R"({"userData":{"studentId":"st1","points":25,"lastUpdate":"12/31/2023 23:59:00",
      "name":"Ana","surname":"Gil","zurdo":1,"unknown":true},
    "progres":[{"slotId":"s1","course":2,"stars":5,"comodines":1,"areaId":1},{"slotId":"s2","course":3}],
    "CostumesEquipedByUser":{"idUser":"st1","cara":"f1","cuerpo":"b1","traje":"","pelo":"h1","gorro":"g1",
      "gafas":"","barba":"be1","accesorio":"x1"},
    "CostumesAvailablesByUser":[{"idUser":"st1","idCostumeItem":"i1","dateWhenAvaliable":"01/02/2024 10:00:00",
      "categorie":3,"equippedByDefault":2},{"idCostumeItem":"i2"}]})";
  // Success depends on a non-empty studentId inside userData; unlike in the student login, an
  // empty one is refused. A userData of another type is treated as missing, so it gives a response
  // error with code 0 and not a parsing error.
  const std::vector<JudgeCase> cases = {
      {"full", TestHttpResponse::Json(full), kOk, 0, ""},
      {"minimal", TestHttpResponse::Json(R"({"userData":{"studentId":"st1"},
          "CostumesEquipedByUser":{"cara":"f","cuerpo":"b"}})"),
       kOk, 0, ""},
      {"empty id", TestHttpResponse::Json(R"({"userData":{"studentId":""},"CODE":-2,"MESSAGE":"no hay"})"),
       kResp, -2, "no hay"},
      {"nothing", TestHttpResponse::Json("{}"), kResp, 0, ""},
      {"object of another type", TestHttpResponse::Json(R"({"userData":"x"})"), kResp, 0, ""},
      {"parse", TestHttpResponse::Text(R"({"userData":)"), kParse, -1, "ERROR DE PARSEO",
       "[ServerManager] ERROR al parsear el json con todos los datos del alumno: "},
      {"net", TestHttpResponse::Json(full, 500), kNet, -1, ""},
  };
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    server.SetRoute("GET", "/fenda/getAllData/*", cases[i].answer);
    auto r = Call<ServerResponseAllUserData>([](ServerManager& m, auto cb) { m.GetAllUserData("st1", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, cases[i], logs);
    if (i == 0) {
      EXPECT_EQ(r->studentId, "st1");
      EXPECT_EQ(r->robotScore, 25);
      EXPECT_EQ(r->lastUpdate, "12/31/2023 23:59:00");
      EXPECT_EQ(r->name, "Ana");
      EXPECT_EQ(r->surname, "Gil");
      EXPECT_EQ(r->zurdo, 1);
      ASSERT_EQ(r->listProgressData.size(), 2u);
      EXPECT_EQ(r->listProgressData[0].curso, 2);
      EXPECT_EQ(r->listProgressData[0].slotId, "s1");
      EXPECT_EQ(r->listProgressData[0].numExercisesCompleted, 5);
      EXPECT_EQ(r->listProgressData[0].numComodines, 1);
      EXPECT_EQ(r->listProgressData[0].areaId, 1);
      EXPECT_EQ(r->listProgressData[1].numExercisesCompleted, 0);
      // The order is fixed by the reader, not by the body: beard comes before hat although the
      // body has them the other way round. The empty suit and glasses are left out. Face comes
      // before body here, the reverse of the register answer.
      EXPECT_EQ(r->listCostumesEquipped, (std::vector<std::string>{"f1", "b1", "h1", "be1", "g1", "x1"}));
      ASSERT_EQ(r->listCostumesAvailablesByUsers.size(), 2u);
      EXPECT_EQ(r->listCostumesAvailablesByUsers[0].idCostumeItem, "i1");
      EXPECT_EQ(r->listCostumesAvailablesByUsers[0].dateWhenAvailable, "01/02/2024 10:00:00");
      EXPECT_EQ(r->listCostumesAvailablesByUsers[0].category, 3);
      EXPECT_TRUE(r->listCostumesAvailablesByUsers[0].equippedByDefault);
      EXPECT_FALSE(r->listCostumesAvailablesByUsers[1].equippedByDefault);
    } else if (i == 1) {
      EXPECT_TRUE(r->listProgressData.empty());
      // With only face and body in the object, the list has just those two; the absent items add
      // no empty strings.
      EXPECT_EQ(r->listCostumesEquipped, (std::vector<std::string>{"f", "b"}));
      EXPECT_TRUE(r->listCostumesAvailablesByUsers.empty());
    } else {
      EXPECT_EQ(r->studentId, "");
      EXPECT_TRUE(r->listProgressData.empty());
      EXPECT_TRUE(r->listCostumesEquipped.empty());
    }
  }
  // Without the worn-items object, not even face and body are listed.
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({"userData":{"studentId":"s"}})"));
  auto bare = Call<ServerResponseAllUserData>([](ServerManager& m, auto cb) { m.GetAllUserData("st1", cb); });
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->listCostumesEquipped.empty());
}

TEST_F(ServerFixture, LastUpdateDateJudging) {
  using Tavol_Utils::Utils;
  // The date and the server code are expected in each row, failed ones included, because the
  // caller reads both.
  struct Case {
    JudgeCase judge;
    Tavol_Utils::DateTime date;
    int serverCode;
  };
  // Written month first in the answers, as 12/31/2023. Read day first it would name a month 31, so
  // a reader with the wrong order could not produce this value.
  const auto d2023 = *Utils::MakeDate(2023, 12, 31, 23, 59, 0);
  const auto minDate = Utils::GetDateMinValue();
  // A date that is absent or in another form does not fail the call: the result is a success
  // holding the minimum date. With CODE 0 the reverse holds, as the readable date in the body is
  // not handed over. The parse and network rows leave the server code at 0.
  const std::vector<Case> cases = {
      {{"ok", TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"12/31/2023 23:59:00"})"), kOk, 0, ""},
       d2023,
       1},
      {{"other form", TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"2023-12-31 23:59:00"})"), kOk, 0, ""},
       minDate,
       1},
      {{"no date", TestHttpResponse::Json(R"({"CODE":1})"), kOk, 0, ""}, minDate, 1},
      {{"code 0", TestHttpResponse::Json(R"({"CODE":0,"LastUpdate":"12/31/2023 23:59:00"})"), kResp, -1,
        "ERROR RESPUESTA API"},
       minDate,
       0},
      {{"parse", TestHttpResponse::Text("x"), kParse, -1, "ERROR PARSEO",
        "[ServerManager] ERROR al parsear el json de lastUpdateDate: "},
       minDate,
       0},
      {{"net", TestHttpResponse::Dropped(), kNet, -1, ""}, minDate, 0},
  };
  CreateReadyManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.judge.name);
    server.SetRoute("GET", "/fenda/getLastUpdateDate/*", c.judge.answer);
    auto r = Call<ServerResponseLastUpdateDate>(
        [](ServerManager& m, auto cb) { m.GetLastUpdateForUser("st1", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, c.judge, logs);
    EXPECT_EQ(r->date, c.date);
    EXPECT_EQ(r->serverCode, c.serverCode);
  }
  // These lines come from the first row and can still be found after the loop because the log is
  // not cleared in this test. The received text is month first and the parsed date is logged day
  // first.
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "Parseando la fecha recibida del server: 12/31/2023 23:59:00"));
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "Fecha parseada: 31/12/2023 23:59:00"));
}

TEST_F(ServerFixture, RefuerzosJudging) {
  // Only the code decides here: CODE 1 without a list is a success with nothing in it, while CODE
  // 3 is refused with the fixed error -1 and its list is not handed back, although it holds an
  // entry.
  const std::vector<JudgeCase> cases = {
      {"ok", TestHttpResponse::Json(R"({"CODE":1,"REFUERZOS":[{"slotId":"s1","course":2},{"slotId":"s9"}]})"),
       kOk, 0, ""},
      {"ok none", TestHttpResponse::Json(R"({"CODE":1})"), kOk, 0, ""},
      {"code 3", TestHttpResponse::Json(R"({"CODE":3,"REFUERZOS":[{"slotId":"s1"}]})"), kResp, -1,
       "ERROR RESPUESTA API"},
      // A list of another type is only that field missing.
      {"list of another type", TestHttpResponse::Json(R"({"CODE":1,"REFUERZOS":"s1"})"), kOk, 0, ""},
      {"parse", TestHttpResponse::Text(R"({"CODE":1,"REFUERZOS":[)"), kParse, -1, "ERROR PARSEO",
       "[ServerManager] ERROR al parsear el json de slots con refuerzo: "},
      {"net", TestHttpResponse::Json("{}", 404), kNet, -1, ""},
  };
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    server.SetRoute("GET", "/fenda/getRefuerzosFenda/*", cases[i].answer);
    auto r =
        Call<ServerResponseRefuerzos>([](ServerManager& m, auto cb) { m.GetRefuerzosForUser("st1", cb); });
    ASSERT_TRUE(r);
    ExpectJudged(*r, cases[i], logs);
    // Only the first row yields entries. Its second one has no course, which must read as 0 and
    // not drop the entry.
    if (i == 0) {
      ASSERT_EQ(r->listRefuerzosInfo.size(), 2u);
      EXPECT_EQ(r->listRefuerzosInfo[0].slotId, "s1");
      EXPECT_EQ(r->listRefuerzosInfo[0].curso, 2);
      EXPECT_EQ(r->listRefuerzosInfo[1].curso, 0);
    } else {
      EXPECT_TRUE(r->listRefuerzosInfo.empty());
    }
  }
}

}  // namespace
