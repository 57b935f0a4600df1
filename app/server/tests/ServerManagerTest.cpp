/*
 * Exercises the server client from start-up probe to parsed answer, mostly against a loopback HTTP
 * server. The fixture-based tests set a route, create the manager, start a call and step the world
 * until the callback lands, then check the response, the captured log and the recorded requests.
 * The manager probes "/" while starting, so that route has to be set before the manager is
 * created. Its initialized flag is static and must be reset between managers. The plain tests at
 * the end need no server: they check error flags, JSON reading and URL building directly.
 */
#include "app/server/ServerManager.h"

#include <gtest/gtest.h>

#include "app/core/TextLimits.h"
#include "app/protocol/JsonShapes.h"
#include "app/server/tests/ServerTestFixture.h"

namespace {

using engine::LogLevel;
using servertest::ServerFixture;
using servertest::TestHttpResponse;
using namespace Tavol_Server;

struct ProbeCase {
  const char* name;
  TestHttpResponse answer;
  ServerStatus expected;
  const char* extraLog;  // a line that must be logged, or null
};

// Each case builds its own world and manager, because the probe runs only at start-up here. The
// fixture's manager pointer stays null throughout, so RunUntil would have no HTTP client to wait
// on; the loop below polls the local one instead.
TEST_F(ServerFixture, StatusProbeAtCreationJudgesEveryAnswer) {
  const std::vector<ProbeCase> cases = {
      {"code 1", TestHttpResponse::Json(R"({"CODE":1,"MESSAGE":"ok","extra":[1]})"), ServerStatus::ONLINE,
       nullptr},
      {"code 2", TestHttpResponse::Json(R"({"CODE":2})"), ServerStatus::OFFLINE, nullptr},
      {"no code", TestHttpResponse::Json(R"({"code":1})"), ServerStatus::OFFLINE, nullptr},
      {"not json", TestHttpResponse::Text("<html>hola</html>"), ServerStatus::OFFLINE,
       "[ServerManager] ERROR al parsear el json: "},
      {"empty", TestHttpResponse::Json(""), ServerStatus::OFFLINE,
       "[ServerManager] ERROR al parsear el json: "},
      {"array", TestHttpResponse::Json("[1]"), ServerStatus::OFFLINE,
       "[ServerManager] ERROR al parsear el json: "},
      {"http 500 with code 1", TestHttpResponse::Json(R"({"CODE":1})", 500), ServerStatus::OFFLINE,
       "[ServerManager] Error en la request al server: HTTP/1.1 500 Internal Server Error"},
      {"dropped", TestHttpResponse::Dropped(), ServerStatus::OFFLINE,
       "[ServerManager] Error en la request al server: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The initialized flag is static and would still be true from the previous case, which would
    // end the wait below before the new probe had answered. Clearing the log keeps the exact count
    // of one status line valid per case.
    ServerManager::ResetForTests();
    logs.Clear();
    server.SetRoute("GET", "/", c.answer);
    engine::World localWorld;
    ServerManager* local = nullptr;
    {
      // The URL is set before the scope closes, in the same order as the fixture's CreateManager.
      // Right after the scope the manager is neither initialized nor online: both need the probe's
      // answer.
      engine::World::BuildScope scope(localWorld);
      local = &localWorld.CreateObject("ServerManager").AddComponent<ServerManager>();
      local->SetUrlAPI(server.BaseUrl());
    }
    EXPECT_FALSE(ServerManager::IsInitialized());
    EXPECT_FALSE(local->IsOnline());
    // Answers arrive in real time, so stepping alone could spin through frames before the socket
    // has data. The deadline turns a probe that never finishes into a failure at the assert rather
    // than a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServerManager::IsInitialized() && std::chrono::steady_clock::now() < deadline) {
      local->httpClient().PollWait(0.02);
      localWorld.Step();
    }
    ASSERT_TRUE(ServerManager::IsInitialized());
    EXPECT_EQ(local->GetServerStatus(), c.expected);
    // The count matches the full line whatever its level, so the level is checked separately: the
    // status is logged as a warning even when it is ONLINE.
    EXPECT_EQ(logs.CountExact(std::string("El server esta en estado: ") + ServerStatusName(c.expected)), 1);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "El server esta en estado: "));
    if (c.extraLog != nullptr) {
      EXPECT_TRUE(logs.Contains(LogLevel::Error, c.extraLog)) << c.extraLog;
    }
    localWorld.Destroy(local->gameObject());
    localWorld.Step();
  }
}

// A refused connection must still finish start-up. CreateReadyManager expects the initialized flag
// to become true, so a probe that failed without setting it would fail there.
TEST_F(ServerFixture, UnreachableServerAtStartUpIsOfflineAndLoaded) {
  server.Stop();
  CreateReadyManager();
  EXPECT_FALSE(manager->IsOnline());
  EXPECT_EQ(logs.CountExact("El server esta en estado: OFFLINE"), 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "[ServerManager] Error en la request al server: "));
}

// The delayed body carries code 1 and would mean ONLINE if the manager waited the 3 seconds for
// it. OFFLINE therefore shows that the 0.2 second limit ended the probe.
TEST_F(ServerFixture, ProbeTimingOutCountsAsOffline) {
  TestHttpResponse slow = TestHttpResponse::Json(R"({"CODE":1})");
  slow.delay = std::chrono::milliseconds(3000);
  server.SetRoute("GET", "/", slow);
  CreateReadyManager(0.2);
  EXPECT_FALSE(manager->IsOnline());
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "[ServerManager] Error en la request al server: "));
}

TEST_F(ServerFixture, CheckStatusReprobesAndReportsTrue) {
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":0})"));
  CreateReadyManager();
  EXPECT_FALSE(manager->IsOnline());
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  // An optional tells "not called yet" from "called with false", so the wait ends on either result
  // and the value is checked afterwards.
  std::optional<bool> finished;
  manager->StartTask(manager->CheckStatus([&](bool ok) { finished = ok; }));
  ASSERT_TRUE(RunUntil([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_TRUE(manager->IsOnline());
  // The start-up probe logged a different status, so the single ONLINE line belongs to the second
  // probe.
  EXPECT_EQ(logs.CountExact("El server esta en estado: ONLINE"), 1);
  // A failed request later does not change the status.
  server.SetRoute("GET", "/", TestHttpResponse::Json("", 500));
  auto response =
      Call<ServerResponseRefuerzos>([](ServerManager& m, auto cb) { m.GetRefuerzosForUser("s1", cb); });
  EXPECT_TRUE(manager->IsOnline());
}

// GetRequest does not look inside the body. An empty 200 is a valid raw response here, although
// the same answer to the probe counts as a parsing error and gives OFFLINE.
TEST_F(ServerFixture, ClassifiesExchangesIntoRawResponses) {
  struct RawCase {
    const char* name;
    TestHttpResponse answer;
    bool hasErrors;
    // Empty for every failing case, even when the server did send a body, as with 404 and 500:
    // callers never see the text of a failed exchange.
    std::string data;
  };
  const std::vector<RawCase> cases = {
      {"json", TestHttpResponse::Json(R"({"CODE":1})"), false, R"({"CODE":1})"},
      {"empty 200", TestHttpResponse::Json(""), false, ""},
      {"utf8", TestHttpResponse::Json(R"({"MESSAGE":"año"})"), false, R"({"MESSAGE":"año"})"},
      {"404", TestHttpResponse::Json(R"({"CODE":1})", 404), true, ""},
      {"500", TestHttpResponse::Json(R"({"CODE":1})", 500), true, ""},
      {"dropped", TestHttpResponse::Dropped(), true, ""},
      {"truncated", TestHttpResponse::Truncated(R"({"CODE":1,"MESSAGE":"long enough"})"), true, ""},
  };
  CreateReadyManager();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // A path per case, raw0 to raw6, keeps one case's route from answering another. The base URL
    // already ends in a slash, so the path is added without one, while the route needs it.
    const std::string path = "raw" + std::to_string(i);
    server.SetRoute("GET", "/" + path, cases[i].answer);
    std::optional<ServerResponseDataRAW> raw;
    manager->StartTask(
        manager->GetRequest(server.BaseUrl() + path, [&](const ServerResponseDataRAW& r) { raw = r; }));
    ASSERT_TRUE(RunUntil([&] { return raw.has_value(); }));
    EXPECT_EQ(raw->HasErrors(), cases[i].hasErrors);
    EXPECT_EQ(raw->data, cases[i].data);
    if (cases[i].hasErrors) {
      // HTTP error statuses, dropped connections and cut-off bodies all share code -1; only the
      // message tells them apart, and the same message goes to the log.
      EXPECT_EQ(raw->errorData->code, -1);
      EXPECT_FALSE(raw->errorData->message.empty());
      EXPECT_TRUE(logs.Contains(LogLevel::Error,
                                "[ServerManager] Error en la request al server: " + raw->errorData->message));
    }
  }
}

TEST_F(ServerFixture, JsonPostSendsUtf8BodyWithContentType) {
  server.SetRoute("POST", "/json", TestHttpResponse::Json(R"({"CODE":1})"));
  CreateReadyManager();
  std::optional<ServerResponseDataRAW> raw;
  manager->StartTask(manager->PostRequest(server.BaseUrl() + "json", std::string(R"({"nombre":"Begoña"})"),
                                          [&](const ServerResponseDataRAW& r) { raw = r; }));
  ASSERT_TRUE(RunUntil([&] { return raw.has_value(); }));
  EXPECT_FALSE(raw->HasErrors());
  const auto requests = server.RequestsTo("/json");
  ASSERT_EQ(requests.size(), 1u);
  // An exact match, so a charset suffix would fail. The body is compared byte for byte, which
  // requires the "ñ" to travel as plain UTF-8 and not as an escape.
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"nombre":"Begoña"})");
}

TEST_F(ServerFixture, RequestTimesOutAfterTimeOut) {
  TestHttpResponse slow = TestHttpResponse::Json(R"({"CODE":1})");
  slow.delay = std::chrono::milliseconds(3000);
  server.SetRoute("POST", "/fenda/saveProgress", slow);
  // The 0.2 second limit also covers the start-up probe, which passes because its route answers
  // without delay.
  CreateReadyManager(0.2);
  const auto start = std::chrono::steady_clock::now();
  auto response = Call<ServerResponseSaveProgress>(
      [](ServerManager& m, auto cb) { m.SaveProgress("s1", 3, 4, "slot", 1, 2, "01/01/2024 00:00:00", cb); });
  // The bound sits below the server's 3 second delay, so waiting for the real answer would fail,
  // yet it leaves over 2 seconds of slack for a slow machine.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Status(), ServerResponseStatus::NETWORK_ERROR);
  EXPECT_EQ(response->errorData->code, -1);
}

TEST_F(ServerFixture, ManyCallsInFlightEachCallbackExactlyOnce) {
  server.SetHandler("POST", "/fenda/saveProgress", [](const testsupport::RecordedRequest& request) {
    // Every third answer fails, so both kinds of callback run concurrently.
    const auto fields = request.FormFields();
    // SaveProgress's third argument, the call index i, arrives as the fourth form field, so this
    // depends on the order in which the manager writes the form. Index 6 gives 6 % 3 == 0 and CODE
    // 0; index 7 gives CODE 1.
    const int success = std::stoi(fields[3].second);
    return success % 3 == 0 ? TestHttpResponse::Json(R"({"CODE":0,"MESSAGE":"no"})")
                            : TestHttpResponse::Json(R"({"CODE":1})");
  });
  CreateReadyManager();
  constexpr int kCount = 200;
  std::vector<int> calls(kCount, 0);
  std::vector<ServerResponseStatus> statuses(kCount, ServerResponseStatus::SUCCESS);
  for (int i = 0; i < kCount; ++i) {
    manager->SaveProgress("s1", 0, i, "slot" + std::to_string(i), 1, 0, "d",
                          [&, i](const ServerResponseSaveProgress& r) {
                            ++calls[i];
                            statuses[i] = r.Status();
                            // The response repeats the slot and count of its own request. With 200
                            // calls in flight, this catches an answer delivered to the wrong
                            // callback.
                            EXPECT_EQ(r.idSlot, "slot" + std::to_string(i));
                            EXPECT_EQ(r.numSuccessfullExercises, i);
                          });
  }
  // Counts entries equal to exactly 1, so a callback that ran twice during the wait would keep the
  // total below 200 and time out. The extra frames afterwards give late duplicates a chance to
  // show up in the loop below.
  ASSERT_TRUE(RunUntil([&] { return std::count(calls.begin(), calls.end(), 1) == kCount; }, 30));
  world.RunFrames(3);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(calls[i], 1);
    EXPECT_EQ(statuses[i], i % 3 == 0 ? ServerResponseStatus::RESPONSE_ERROR : ServerResponseStatus::SUCCESS);
  }
  // One request per call: failed answers must not trigger a retry.
  EXPECT_EQ(server.RequestsTo("/fenda/saveProgress").size(), static_cast<size_t>(kCount));
}

TEST_F(ServerFixture, DestroyingTheManagerWithCallsInFlightIsSafe) {
  TestHttpResponse slow = TestHttpResponse::Json(R"({"CODE":1})");
  slow.delay = std::chrono::milliseconds(3000);
  server.SetRoute("POST", "/*", slow);
  CreateReadyManager();
  int calls = 0;
  for (int i = 0; i < 5; ++i) {
    manager->UpdateRobotScore("s1", i, "d", [&](const ServerResponse&) { ++calls; });
  }
  // Six requests are the start-up probe plus the five calls. Waiting for them ensures the calls
  // have reached the server before their owner is destroyed.
  ASSERT_TRUE(server.WaitForRequests(6, std::chrono::seconds(5)));
  world.Destroy(manager->gameObject());
  world.Step();
  // The object is gone after the step, and RunUntil would take the HTTP client from this pointer
  // if it were left set. The remaining frames are run on the world directly.
  manager = nullptr;
  world.RunFrames(3);
  EXPECT_EQ(calls, 0);  // the calls' tasks went with their owner; nothing runs afterwards
  EXPECT_EQ(ServerManager::Instance(), nullptr);
}

// A parsed response is judged by its status alone, so SUCCESS with error data attached has no
// errors. A raw response is built without a status, and there the presence of error data decides.
TEST(ServerResponseTest, HasErrorsLooksOnlyAtTheStatus) {
  EXPECT_TRUE(ServerResponse(ServerResponseStatus::RESPONSE_ERROR, std::nullopt).HasErrors());
  EXPECT_TRUE(ServerResponse(ServerResponseStatus::PARSING_ERROR, std::nullopt).HasErrors());
  EXPECT_FALSE(ServerResponse(ServerResponseStatus::SUCCESS, ServerErrorData(3, "x")).HasErrors());
  EXPECT_FALSE(ServerResponseDataRAW("body", std::nullopt).HasErrors());
  EXPECT_TRUE(ServerResponseDataRAW("", ServerErrorData(-1, "x")).HasErrors());
}

TEST(JsonShapesTest, ReadingRules) {
  const auto generic = ParseJson<JsonGenericResponse>(R"({"code":5,"message":"x","Other":1})");
  EXPECT_EQ(generic.CODE, 0);                 // keys are case-sensitive; a missing number is 0
  EXPECT_FALSE(generic.MESSAGE.has_value());  // a missing text is absent
  // An explicit null reads like a missing key, so CODE falls back to 0.
  const auto empty = ParseJson<JsonGenericResponse>(R"({"MESSAGE":"","CODE":null})");
  ASSERT_TRUE(empty.MESSAGE.has_value());  // present but empty is not absent
  EXPECT_EQ(*empty.MESSAGE, "");
  EXPECT_EQ(empty.CODE, 0);
  const auto all = ParseJson<JsonAllUserData>(R"({"userData":{"studentId":"s"}})");
  EXPECT_TRUE(all.progres.empty());                     // a missing array is empty
  EXPECT_FALSE(all.CostumesEquipedByUser.has_value());  // a missing object is absent
  EXPECT_EQ(all.userData->points, 0);
  // A decimal with a whole value is accepted as an integer; 1.5 in the table below is not and
  // reads as 0.
  EXPECT_EQ(ParseJson<StatusCodeInfo>(R"({"CODE":1.0})").CODE, 1);

  // Only a complete JSON object is accepted at the top level. Valid JSON of another kind, such as
  // an array, a text or a number, throws just as broken input does.
  for (const char* bad : {"", "   ", "hola", "[1,2]", "\"text\"", "3", R"({"CODE":1)"}) {
    EXPECT_THROW(ParseJson<JsonGenericResponse>(bad), JsonParseError) << bad;
  }
  // A value of another type is read when it reads without doubt; otherwise only that field is missing,
  // and the rest of the answer is kept.
  struct Case {
    const char* body;
    int code;
    std::optional<std::string> message;
  };
  // Texts holding a whole number and booleans convert, so "-2" gives -2 and true gives 1. "1x" is
  // not read as far as the 1, and 99999999999 is beyond a 32-bit int and gives 0 instead of a
  // wrapped value. In the other direction the number 7 becomes "7", but a boolean is not turned
  // into text.
  for (const Case& c : std::vector<Case>{{R"({"CODE":"1","MESSAGE":"ok"})", 1, "ok"},
                                         {R"({"CODE":"-2","MESSAGE":"ok"})", -2, "ok"},
                                         {R"({"CODE":true,"MESSAGE":"ok"})", 1, "ok"},
                                         {R"({"CODE":false,"MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":"1x","MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":1.5,"MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":99999999999,"MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":"99999999999","MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":[1],"MESSAGE":"ok"})", 0, "ok"},
                                         {R"({"CODE":1,"MESSAGE":7})", 1, "7"},
                                         {R"({"CODE":1,"MESSAGE":true})", 1, std::nullopt},
                                         {R"({"CODE":1,"MESSAGE":{"a":1}})", 1, std::nullopt}}) {
    const auto read = ParseJson<JsonGenericResponse>(c.body);
    EXPECT_EQ(read.CODE, c.code) << c.body;
    EXPECT_EQ(read.MESSAGE, c.message) << c.body;
  }
  EXPECT_TRUE(ParseJson<JsonRefuerzos>(R"({"REFUERZOS":{}})").REFUERZOS.empty());
  // Array elements that are not objects are skipped, so the 1 is dropped and one entry remains.
  EXPECT_EQ(ParseJson<JsonRefuerzos>(R"({"REFUERZOS":[1,{"slotId":"s"}]})").REFUERZOS.size(), 1u);
  EXPECT_FALSE(ParseJson<JsonAllUserData>(R"({"userData":[]})").userData.has_value());
  const auto player = ParseJson<JsonAllUserData>(
      R"({"userData":{"studentId":"s","points":"12","zurdo":true,"name":5,"surname":"G"}})");
  ASSERT_TRUE(player.userData.has_value());
  EXPECT_EQ(player.userData->points, 12);
  EXPECT_EQ(player.userData->zurdo, 1);
  EXPECT_EQ(player.userData->name, "5");
  EXPECT_EQ(player.userData->surname, "G");
}

// Texts from the server have a length limit by key (names, ids and dates short, the token and messages
// longer); a text over it is missing, with a line, and the rest of the answer is kept. Multi-byte letters
// count in bytes.
TEST(JsonShapesTest, TextsOverTheirLimitAreMissingAndTheRestIsKept) {
  struct Case {
    const char* key;
    std::size_t limit;
  };
  for (const Case& c : {Case{"name", Tavol_Utils::TextLimits::kShortText},
                        Case{"studentId", Tavol_Utils::TextLimits::kShortText},
                        Case{"token", Tavol_Utils::TextLimits::kServerToken},
                        Case{"MESSAGE", Tavol_Utils::TextLimits::kServerMessage}}) {
    ASSERT_EQ(JsonRead::TextLimitFor(c.key), c.limit) << c.key;
    // The limit is inclusive: one byte below it and exactly at it are read, one byte above is
    // missing.
    for (const std::size_t size : {c.limit - 1, c.limit, c.limit + 1}) {
      SCOPED_TRACE(std::string(c.key) + " " + std::to_string(size));
      // Fills the text with two-byte letters and adds one "a" when the size is odd: 5 bytes are
      // two "ñ" and an "a". Such a text has about half as many letters as bytes, so a limit
      // counted in letters would wrongly accept the longest one.
      std::string text;
      while (text.size() + 2 <= size) text += "\xC3\xB1";  // ñ
      if (text.size() < size) text += "a";
      ASSERT_EQ(text.size(), size);
      const nlohmann::json body = {{c.key, text}, {"CODE", 1}, {"surname", "Gil"}};
      // A new capture for each size, so a line logged for one text cannot satisfy or spoil the
      // check for the next.
      engine::LogCapture log;
      const std::optional<std::string> read = JsonRead::Text(body, c.key);
      EXPECT_EQ(read.has_value(), size <= c.limit);
      if (read) {
        EXPECT_EQ(*read, text);
      }
      EXPECT_EQ(log.Contains(engine::LogLevel::Error, "Texto demasiado largo en " + std::string(c.key)),
                size > c.limit);
      EXPECT_EQ(JsonRead::Text(body, "surname"), "Gil");
    }
  }
  // Through a whole answer: the over-long name is missing, the player and the rest are read.
  const auto player = ParseJson<JsonAllUserData>(
      nlohmann::json{{"userData", {{"studentId", "S-1"}, {"points", 7}, {"name", std::string(300, 'n')}}}}
          .dump());
  ASSERT_TRUE(player.userData.has_value());
  EXPECT_FALSE(player.userData->name.has_value());
  EXPECT_EQ(player.userData->studentId, "S-1");
  EXPECT_EQ(player.userData->points, 7);
}

TEST(ServerManagerUrlTest, GetParametersAreOneSegmentEach) {
  // Building URLs needs neither a world nor a running server, and no request is sent to this
  // address.
  ServerManager manager;
  manager.SetUrlAPI("http://127.0.0.1:9/api");
  // SetUrlAPI adds the missing final slash, which lets endpoints be written without a leading one.
  EXPECT_EQ(manager.urlAPI, "http://127.0.0.1:9/api/");
  EXPECT_EQ(manager.BuildGetUrl("fenda/getAllData", {"a/b", "p 1"}),
            "http://127.0.0.1:9/api/fenda/getAllData/a%2Fb/p%201");
  // Left unescaped, ".." could be resolved as a step up the path, and "?" or "#" would start a
  // query or fragment. Escaping the dots too keeps the value an ordinary segment.
  EXPECT_EQ(manager.BuildGetUrl("fenda/login", {"..", "?x", "#"}),
            "http://127.0.0.1:9/api/fenda/login/%2E%2E/%3Fx/%23");
  // The endpoint itself is appended as it stands, so its slashes still separate segments; only the
  // GET parameters are escaped.
  EXPECT_EQ(manager.BuildPostUrl("users/newPass"), "http://127.0.0.1:9/api/users/newPass");
}

}  // namespace
