/*
 * Drives an HTTP client against a small server run inside the same process, so status codes,
 * delays, dropped connections and cut bodies are under each test's control. A request is started
 * with a callback, the exchange runs on the client's worker, and the answer waits there until the
 * test's thread polls; cancelling or destroying the client delivers answers too. Most tests
 * therefore go through two helpers, one that polls until a condition holds and one that turns a
 * single request into a returned result. Callbacks write into locals captured by reference, so
 * those locals are declared where they outlive the delivery.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using engine::HttpClient;
using engine::HttpOutcome;
using engine::HttpResult;
using testsupport::TestHttpResponse;
using testsupport::TestHttpServer;

// Polls until the predicate holds; real time is bounded so a broken client fails instead of hanging.
template <typename Predicate>
bool PollUntil(HttpClient& client, Predicate done, double maxSeconds = 10.0) {
  // The predicate is tested before the clock, so a condition that already holds returns true
  // without a poll. Polling in steps of 0.05 keeps the deadline checked often even when no answer
  // arrives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.PollWait(0.05);
  }
  return true;
}

// Makes one asynchronous request look synchronous: start receives the callback to hand to the
// client, and polling goes on until that callback has filled result. If the time runs out, the
// EXPECT marks the test as failed and a default HttpResult is returned, so callers can read the
// fields without checking for a missing value.
HttpResult Await(HttpClient& client, std::function<void(engine::HttpCallback)> start) {
  std::optional<HttpResult> result;
  start([&](const HttpResult& r) { result = r; });
  EXPECT_TRUE(PollUntil(client, [&] { return result.has_value(); }));
  return result.value_or(HttpResult{});
}

TEST(HttpClientTest, GetDeliversStatusBodyAndHeadersOnPoll) {
  TestHttpServer server;
  server.SetRoute("GET", "/hello", TestHttpResponse::Json(R"({"CODE":1})"));
  HttpClient client;
  std::optional<HttpResult> result;
  client.Get(server.BaseUrl() + "hello", 5, [&](const HttpResult& r) { result = r; });
  // A request counts as pending from the call that starts it until its callback has run, not
  // merely until the exchange ends; the count is back to 0 only after the poll below.
  EXPECT_EQ(client.Pending(), 1u);
  // Nothing is delivered outside Poll, however long the exchange has been finished.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  // The server has already recorded the request, but this thread has not polled since Get, so the
  // callback cannot have run yet. Code using the client relies on this to touch its own state in
  // callbacks without locks.
  EXPECT_FALSE(result.has_value());
  ASSERT_TRUE(PollUntil(client, [&] { return result.has_value(); }));
  EXPECT_EQ(result->outcome, HttpOutcome::Success);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"CODE":1})");
  EXPECT_TRUE(result->error.empty());
  EXPECT_EQ(result->Header("content-type"), "application/json");
  EXPECT_EQ(client.Pending(), 0u);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/hello");
}

TEST(HttpClientTest, FormPostSendsFieldsInOrderEncoded) {
  TestHttpServer server;
  server.SetRoute("POST", "/form", TestHttpResponse::Json("{}"));
  HttpClient client;
  // The values pick out the characters that form encoding must change: a literal plus becomes %2B
  // because a bare + stands for a space, & and = would otherwise split fields, and the ñ goes out
  // as its two UTF-8 bytes, %C3%B1. The field named a comes last to show that fields are not
  // sorted, and the empty value must still be sent as "empty=".
  const engine::HttpFormFields fields = {
      {"email", "ana+b@x.es"}, {"password", "p&ss=w rd%"}, {"nombre", "Begoña"}, {"empty", ""}, {"a", "1"}};
  const HttpResult result =
      Await(client, [&](auto cb) { client.PostForm(server.BaseUrl() + "form", fields, 5, cb); });
  EXPECT_TRUE(result.Succeeded());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "email=ana%2Bb%40x.es&password=p%26ss%3Dw+rd%25&nombre=Bego%C3%B1a&empty=&a=1");
  EXPECT_EQ(requests[0].FormFields(), fields);
  // libcurl can add "Expect: 100-continue" to a POST and then hold the body back until the server
  // agrees or a wait runs out. The request must arrive without that header.
  EXPECT_TRUE(requests[0].Header("Expect").empty());
}

TEST(HttpClientTest, RawPostCarriesBodyAndContentType) {
  TestHttpServer server;
  server.SetRoute("POST", "/json", TestHttpResponse::Json("{}"));
  HttpClient client;
  // The trailing 5000 spaces take the body past 5 KB and would reveal any trimming; the non-ASCII
  // letter would reveal any re-encoding. The server must see the same bytes.
  const std::string body = R"({"nombre":"Begoña","n":[1,2,3]})" + std::string(5000, ' ');
  const HttpResult result = Await(
      client, [&](auto cb) { client.PostRaw(server.BaseUrl() + "json", body, "application/json", 5, cb); });
  EXPECT_TRUE(result.Succeeded());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, body);
}

// One row of the table below, successes included. An empty errorContains means that the error text
// must be empty, not that any text will do.
struct FailureCase {
  const char* name;
  TestHttpResponse response;
  HttpOutcome outcome;
  long status;
  std::string body;
  std::string errorContains;
};

TEST(HttpClientTest, ClassifiesEveryWayAnExchangeEnds) {
  // The outcome cannot be worked out from the status alone. A 404 or 500 is an HttpError that
  // keeps its body, since the server's answer may explain the failure, while the truncated row has
  // status 200 and is still a ConnectionError with its partial body discarded. A connection
  // dropped before any answer leaves the status at 0. Content is not judged: an HTML page or an
  // empty body with 200 is a Success.
  const std::vector<FailureCase> cases = {
      {"ok", TestHttpResponse::Json(R"({"a":1})"), HttpOutcome::Success, 200, R"({"a":1})", ""},
      {"empty body", TestHttpResponse::Json(""), HttpOutcome::Success, 200, "", ""},
      {"not json", TestHttpResponse::Text("<html>hola</html>"), HttpOutcome::Success, 200,
       "<html>hola</html>", ""},
      {"created", TestHttpResponse::Json("{}", 201), HttpOutcome::Success, 201, "{}", ""},
      {"not found", TestHttpResponse::Json(R"({"CODE":1})", 404), HttpOutcome::HttpError, 404,
       R"({"CODE":1})", "HTTP/1.1 404 Not Found"},
      {"server error", TestHttpResponse::Json(R"({"CODE":1})", 500), HttpOutcome::HttpError, 500,
       R"({"CODE":1})", "HTTP/1.1 500 Internal Server Error"},
      {"dropped", TestHttpResponse::Dropped(), HttpOutcome::ConnectionError, 0, "", "Empty reply"},
      {"truncated", TestHttpResponse::Truncated(std::string(400, 'x')), HttpOutcome::ConnectionError, 200, "",
       "bytes remaining"},
  };
  TestHttpServer server;
  for (size_t i = 0; i < cases.size(); ++i) {
    server.SetRoute("GET", "/case" + std::to_string(i), cases[i].response);
  }
  HttpClient client;
  // All the requests are in flight together and may finish in any order, so answers are filed
  // under the index of their case. The ASSERT after the loop stops the test if one is missing, as
  // at() would throw for an absent index.
  std::map<size_t, HttpResult> results;
  for (size_t i = 0; i < cases.size(); ++i) {
    client.Get(server.BaseUrl() + "case" + std::to_string(i), 5,
               [&results, i](const HttpResult& r) { results.emplace(i, r); });
  }
  ASSERT_TRUE(PollUntil(client, [&] { return results.size() == cases.size(); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const HttpResult& r = results.at(i);
    EXPECT_EQ(r.outcome, cases[i].outcome) << engine::HttpOutcomeName(r.outcome) << " " << r.error;
    EXPECT_EQ(r.status, cases[i].status);
    EXPECT_EQ(r.body, cases[i].body);
    if (cases[i].errorContains.empty()) {
      EXPECT_TRUE(r.error.empty()) << r.error;
    } else {
      EXPECT_NE(r.error.find(cases[i].errorContains), std::string::npos) << r.error;
    }
  }
}

TEST(HttpClientTest, UnreachableServerIsAConnectionError) {
  std::string url;
  {
    TestHttpServer server;  // take a free port, then close it
    url = server.BaseUrl();
  }
  HttpClient client;
  const HttpResult result = Await(client, [&](auto cb) { client.Get(url, 5, cb); });
  EXPECT_EQ(result.outcome, HttpOutcome::ConnectionError);
  EXPECT_TRUE(result.IsTransportFailure());
  EXPECT_FALSE(result.error.empty());
}

TEST(HttpClientTest, TimesOutAfterThePerRequestLimit) {
  TestHttpServer server;
  TestHttpResponse slow = TestHttpResponse::Json("{}");
  // The three figures are kept far apart so that a slow machine does not blur them: the client
  // gives up at 0.2 s, the server would answer at 3 s, and the elapsed time must stay under 2.5 s.
  slow.delay = std::chrono::milliseconds(3000);
  server.SetRoute("GET", "/slow", slow);
  HttpClient client;
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = Await(client, [&](auto cb) { client.Get(server.BaseUrl() + "slow", 0.2, cb); });
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.outcome, HttpOutcome::TimedOut);
  // The first letter is left out so that both "Timed out" and "timed out" match.
  EXPECT_NE(result.error.find("imed out"), std::string::npos) << result.error;
  EXPECT_LT(elapsed, 2.5);  // ended by the client's limit, not by the server's answer
}

TEST(HttpClientTest, ManyRequestsInFlightEachCallbackOnceOverCappedReusedConnections) {
  TestHttpServer server;
  // The answer repeats the path asked for, so a body delivered to the wrong callback shows up as a
  // mismatch in the checks below.
  server.SetHandler("GET", "/item/*", [](const testsupport::RecordedRequest& request) {
    return TestHttpResponse::Json(request.path);
  });
  HttpClient::Options options;
  options.maxConnectionsPerHost = 4;
  HttpClient client(options);
  constexpr int kCount = 300;
  // Calls are counted rather than flagged, so a callback that runs twice is caught as well as one
  // that never runs. Both vectors get their full size up front because callbacks index into them.
  std::vector<int> calls(kCount, 0);
  std::vector<std::string> bodies(kCount);
  for (int i = 0; i < kCount; ++i) {
    client.Get(server.BaseUrl() + "item/" + std::to_string(i), 10, [&, i](const HttpResult& r) {
      ++calls[i];
      bodies[i] = r.body;
    });
  }
  EXPECT_EQ(client.Pending(), static_cast<size_t>(kCount));
  ASSERT_TRUE(PollUntil(
      client, [&] { return client.Pending() == 0; }, 30));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(calls[i], 1) << i;
    EXPECT_EQ(bodies[i], "/item/" + std::to_string(i));
  }
  EXPECT_EQ(server.RequestCount(), static_cast<size_t>(kCount));
  // 300 requests have to share at most 4 connections, which works only if connections are reused.
  // The next line checks that the client's own count agrees with what the server accepted.
  EXPECT_LE(server.ConnectionsAccepted(), 4);
  EXPECT_EQ(client.ConnectionsOpened(), static_cast<uint64_t>(server.ConnectionsAccepted()));
  // Nothing more arrives later.
  client.PollWait(0.1);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(calls[i], 1);
}

// Requests beyond the cap of transfers handed to libcurl wait in the client's queue; whatever the cap
// and in whatever order the answers come back, every callback runs exactly once with its own answer.
TEST(HttpClientTest, QueuedBeyondTheActiveCapEachCallbackOnceInAnyOrderOfCompletion) {
  // With a cap of 1 the transfers run strictly one after another. A cap of 0 must not block the
  // queue: 400 requests still complete, and out of order, so several are under way at once.
  for (std::size_t cap : {std::size_t{1}, std::size_t{0}}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    TestHttpServer server;
    server.SetHandler("GET", "/item/*", [](const testsupport::RecordedRequest& request) {
      TestHttpResponse response = TestHttpResponse::Json(request.path);
      // Later requests answer sooner, so completions come back out of order.
      const int n = std::stoi(request.path.substr(6));
      // The delay falls from 21 ms to 0 within each group of eight: n = 0 gives (7 - 0) * 3 = 21,
      // n = 7 gives 0, and n = 8 starts again at 21.
      response.delay = std::chrono::milliseconds((7 - n % 8) * 3);
      return response;
    });
    HttpClient::Options options;
    options.maxActiveTransfers = cap;
    HttpClient client(options);
    // With a cap of 1 the delays add up. Each group of eight costs 21 + 18 + ... + 0 = 84 ms, so
    // 40 requests wait 420 ms in all, where 400 would wait 4.2 s.
    const int count = cap == 1 ? 40 : 400;
    std::vector<int> calls(count, 0);
    std::vector<std::string> bodies(count);
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
      client.Get(server.BaseUrl() + "item/" + std::to_string(i), 10, [&, i](const HttpResult& r) {
        ++calls[i];
        bodies[i] = r.body;
        order.push_back(i);
      });
    }
    ASSERT_TRUE(PollUntil(
        client, [&] { return client.Pending() == 0; }, 60));
    client.PollWait(0.1);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(calls[i], 1) << i;
      EXPECT_EQ(bodies[i], "/item/" + std::to_string(i));
    }
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(count));
    if (cap == 1) {
      // One at a time: answered in the order sent.
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    } else {
      EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
    }
  }
}

// A request's time-out counts from when it is handed to libcurl, not from when it was queued behind the
// cap: a quick answer after a long wait in the queue is a success.
TEST(HttpClientTest, TimeOutOfAQueuedRequestStartsWhenItIsHandedOver) {
  TestHttpServer server;
  TestHttpResponse slow = TestHttpResponse::Json(R"("slow")");
  slow.delay = std::chrono::milliseconds(700);
  server.SetRoute("GET", "/slow", slow);
  server.SetRoute("GET", "/quick", TestHttpResponse::Json(R"("quick")"));
  HttpClient::Options options;
  // A single slot makes the three requests run in turn. The first holds it for about 0.7 s, longer
  // than the 0.4 s limit of the second, so a clock started at Get would have expired before the
  // second was even sent. The third goes to the same slow route with 0.3 s, so it must time out on
  // its own clock.
  options.maxActiveTransfers = 1;
  HttpClient client(options);
  std::optional<HttpResult> first;
  std::optional<HttpResult> queued;
  std::optional<HttpResult> tooSlow;
  client.Get(server.BaseUrl() + "slow", 5, [&](const HttpResult& r) { first = r; });
  client.Get(server.BaseUrl() + "quick", 0.4, [&](const HttpResult& r) { queued = r; });
  // Its own limit still holds once it is handed over.
  client.Get(server.BaseUrl() + "slow", 0.3, [&](const HttpResult& r) { tooSlow = r; });
  ASSERT_TRUE(PollUntil(client, [&] { return first && queued && tooSlow; }));
  EXPECT_EQ(first->outcome, HttpOutcome::Success);
  EXPECT_EQ(queued->outcome, HttpOutcome::Success) << queued->error;
  EXPECT_EQ(queued->body, R"("quick")");
  EXPECT_EQ(tooSlow->outcome, HttpOutcome::TimedOut);
}

TEST(HttpClientTest, SequentialRequestsReuseOneConnection) {
  TestHttpServer server;
  // The empty method lets this one route answer both the GETs and the POSTs below. Ten requests of
  // mixed kinds, each begun after the previous answer, must all travel over a single connection.
  server.SetRoute("", "/*", TestHttpResponse::Json("{}"));
  HttpClient client;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Await(client, [&](auto cb) { client.Get(server.BaseUrl() + "a", 5, cb); }).Succeeded());
    EXPECT_TRUE(Await(client, [&](auto cb) {
                  client.PostForm(server.BaseUrl() + "b", {{"x", "1"}}, 5, cb);
                }).Succeeded());
  }
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST(HttpClientTest, ServerClosingAfterEachAnswerStillWorks) {
  TestHttpServer server;
  TestHttpResponse closing = TestHttpResponse::Json("{}");
  closing.closeAfter = true;
  server.SetRoute("GET", "/c", closing);
  HttpClient client;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Await(client, [&](auto cb) { client.Get(server.BaseUrl() + "c", 5, cb); }).Succeeded());
  }
  // One connection per request: after the server closes, the client must open a new one instead of
  // failing on the old one.
  EXPECT_EQ(server.ConnectionsAccepted(), 3);
}

TEST(HttpClientTest, CallbacksMayStartRequests) {
  TestHttpServer server;
  server.SetRoute("GET", "/*", TestHttpResponse::Json("{}"));
  HttpClient client;
  int finished = 0;
  // The lambda starts further requests with itself as the callback, so it needs a variable of
  // declared type; an auto variable cannot be used in its own initialiser. The first four answers
  // each start another request and the fifth stops, which gives five in total.
  std::function<void(const HttpResult&)> chain = [&](const HttpResult& r) {
    EXPECT_TRUE(r.Succeeded());
    if (++finished < 5) client.Get(server.BaseUrl() + "next", 5, chain);
  };
  client.Get(server.BaseUrl() + "first", 5, chain);
  ASSERT_TRUE(PollUntil(client, [&] { return finished == 5; }));
  EXPECT_EQ(client.Pending(), 0u);
}

// A callback that throws is logged; every other answer of that poll and of later polls still reaches
// its callback.
TEST(HttpClientTest, AThrowingCallbackKeepsNoOtherAnswerFromItsCallback) {
  TestHttpServer server;
  server.SetRoute("GET", "/*", TestHttpResponse::Json("{}"));
  HttpClient client;
  engine::LogCapture log;
  int delivered = 0;
  // The counter goes up before the throw, so a throwing callback still counts as delivered. kind
  // is captured by value because the returned lambda outlives this call.
  const auto throwing = [&](int kind) {
    return [&delivered, kind](const HttpResult&) {
      ++delivered;
      if (kind == 0) throw std::runtime_error("database is locked");
      throw 42;
    };
  };
  // Index 0 throws a std::runtime_error and index 3 throws an int, as 3 % 2 is 1; the other four
  // are plain. The throwing ones are placed ahead of plain ones so that an exception that ended
  // the delivery early would leave delivered below 6.
  for (int i = 0; i < 6; ++i) {
    if (i % 3 == 0) {
      client.Get(server.BaseUrl() + "throws", 5, throwing(i % 2));
    } else {
      client.Get(server.BaseUrl() + "plain", 5, [&](const HttpResult&) { ++delivered; });
    }
  }
  // Answers wait for a poll: none is delivered before it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (client.Finished() < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Finished counts answers that are ready but not yet delivered. The loop above only yields,
  // because a poll would deliver them and the count could not reach 6.
  EXPECT_EQ(client.Finished(), 6u);
  EXPECT_EQ(delivered, 0);
  ASSERT_TRUE(PollUntil(client, [&] { return delivered == 6; }));
  EXPECT_EQ(client.Finished(), 0u);
  // The two log texts cannot stand in for each other: the std::exception has ": " and its message
  // after "respuesta", while the int carries no message and gets the plain sentence ending in a
  // full stop.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "[HttpClient] ERROR: Excepcion al tratar una respuesta: "
                           "database is locked"));
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "[HttpClient] ERROR: Excepcion al tratar una respuesta."));
  // Later answers still arrive.
  const HttpResult after = Await(
      client, [&](engine::HttpCallback done) { client.Get(server.BaseUrl() + "after", 5, std::move(done)); });
  EXPECT_TRUE(after.Succeeded());
}

TEST(HttpClientTest, DestroyingTheClientCancelsWhatIsInFlightExactlyOnce) {
  TestHttpServer server;
  TestHttpResponse slow = TestHttpResponse::Json("{}");
  slow.delay = std::chrono::milliseconds(5000);
  server.SetRoute("GET", "/slow", slow);
  // These live outside the client's scope because the callbacks run while its destructor does. The
  // server is declared outside too, so it is still there when the client goes away.
  std::vector<HttpOutcome> outcomes;
  int lateStarted = 0;
  {
    HttpClient client;
    for (int i = 0; i < 3; ++i) {
      client.Get(server.BaseUrl() + "slow", 10, [&](const HttpResult& r) {
        outcomes.push_back(r.outcome);
        // Starting another request while the client goes away: it is cancelled too.
        if (lateStarted++ == 0) {
          client.Get(server.BaseUrl() + "fast", 10,
                     [&](const HttpResult& late) { outcomes.push_back(late.outcome); });
        }
      });
    }
    // Waiting until the server has seen all three requests makes sure that they are really in
    // flight. The 5 s delay then keeps them unanswered until the client is destroyed.
    ASSERT_TRUE(server.WaitForRequests(3, std::chrono::seconds(5)));
  }
  // Three slow requests plus the one started by the first callback to run; lateStarted keeps the
  // other two from adding more. The late request must be answered before the destructor returns.
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), HttpOutcome::Cancelled), 4);
}

// libcurl comes up on the client's worker after the client is made: what is sent, cancelled or left behind
// in that moment is still answered exactly once, as it would have been later (going away, an exchange that
// already ended keeps its answer).
TEST(HttpClientTest, RequestsMadeAsTheClientStartsAreEachAnsweredOnce) {
  TestHttpServer server;
  server.SetRoute("GET", "/fast", TestHttpResponse::Json("{}"));
  enum class Then { Wait, CancelAll, Destroy };
  // CancelAll must give Cancelled even if the exchange was quick enough to end first, whereas
  // destruction may deliver either outcome, depending on how far the worker had got.
  const struct {
    Then then;
    std::vector<HttpOutcome> allowed;
  } cases[] = {{Then::Wait, {HttpOutcome::Success}},
               {Then::CancelAll, {HttpOutcome::Cancelled}},
               {Then::Destroy, {HttpOutcome::Cancelled, HttpOutcome::Success}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.then));
    // The result depends on a race between this thread and the worker's start, so each case is
    // repeated with a fresh client to meet different timings.
    for (int round = 0; round < 10; ++round) {
      std::vector<HttpOutcome> outcomes;
      {
        HttpClient client;
        for (int i = 0; i < 3; ++i) {
          client.Get(server.BaseUrl() + "fast", 10,
                     [&](const HttpResult& r) { outcomes.push_back(r.outcome); });
        }
        if (c.then == Then::Wait) {
          EXPECT_TRUE(PollUntil(client, [&] { return outcomes.size() == 3; }));
        } else if (c.then == Then::CancelAll) {
          client.CancelAll();
        }
      }
      // Checked after the client's scope has closed, so the count also covers answers given by the
      // destructor, and a request already cancelled by CancelAll would show up here if it were
      // answered again.
      ASSERT_EQ(outcomes.size(), 3u);
      for (HttpOutcome outcome : outcomes) {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), outcome), c.allowed.end())
            << engine::HttpOutcomeName(outcome);
      }
    }
  }
}

TEST(HttpClientTest, CancelAllEndsEverythingPendingNow) {
  TestHttpServer server;
  TestHttpResponse slow = TestHttpResponse::Json("{}");
  slow.delay = std::chrono::milliseconds(5000);
  server.SetRoute("GET", "/slow", slow);
  server.SetRoute("GET", "/fast", TestHttpResponse::Json("{}"));
  HttpClient client;
  int cancelled = 0;
  for (int i = 0; i < 3; ++i) {
    client.Get(server.BaseUrl() + "slow", 10, [&](const HttpResult& r) {
      EXPECT_EQ(r.outcome, HttpOutcome::Cancelled);
      ++cancelled;
    });
  }
  // The callbacks run inside this call: the count is checked straight after it, with no poll
  // between. The check at the end of the test makes sure that polling for a later request does not
  // deliver the cancelled ones a second time.
  client.CancelAll();
  EXPECT_EQ(cancelled, 3);
  EXPECT_EQ(client.Pending(), 0u);
  // The client stays usable.
  EXPECT_TRUE(Await(client, [&](auto cb) { client.Get(server.BaseUrl() + "fast", 5, cb); }).Succeeded());
  EXPECT_EQ(cancelled, 3);
}

// Requests that are refused still report through their callback, with LocalError, so callers need
// no second path for errors. The scheme has to be refused by the client itself, since libcurl can
// also read file URLs.
TEST(HttpClientTest, RejectsRequestsThatCannotBeMade) {
  HttpClient client;
  const HttpResult badScheme = Await(client, [&](auto cb) { client.Get("file:///etc/passwd", 5, cb); });
  EXPECT_EQ(badScheme.outcome, HttpOutcome::LocalError);
  const HttpResult empty = Await(client, [&](auto cb) { client.Get("", 5, cb); });
  EXPECT_EQ(empty.outcome, HttpOutcome::LocalError);
  engine::HttpRequest injected;
  injected.url = "http://127.0.0.1:1/";
  // Sent as it is, the CR LF would end the X-A line and turn the rest of the value into a header
  // of its own, so the whole request is refused.
  injected.headers = {{"X-A", "b\r\nX-Injected: 1"}};
  const HttpResult header = Await(client, [&](auto cb) { client.Send(injected, cb); });
  EXPECT_EQ(header.outcome, HttpOutcome::LocalError);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, which fails the comparison with the non-empty content expected below.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HttpClientTest, DownloadStreamsToFileWithProgress) {
  TestHttpServer server;
  std::string content;
  // The repeating alphabet makes chunks written in the wrong order or partly lost visible in the
  // comparison, which a run of one letter would hide.
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
  server.SetRoute("GET", "/asset.bin", TestHttpResponse::Text(content));
  server.SetRoute("GET", "/missing.bin", TestHttpResponse::Text("nope", 404));
  server.SetRoute("GET", "/cut.bin", TestHttpResponse::Truncated(content));
  testsupport::TempDir dir;
  HttpClient client;

  std::vector<std::pair<uint64_t, uint64_t>> progress;
  const HttpResult ok = Await(client, [&](auto cb) {
    client.Download(
        server.BaseUrl() + "asset.bin", dir / "asset.bin", 10,
        [&](uint64_t received, uint64_t expected) { progress.emplace_back(received, expected); }, cb);
  });
  ASSERT_TRUE(ok.Succeeded()) << ok.error;
  EXPECT_TRUE(ok.body.empty());
  EXPECT_EQ(ReadFile(dir / "asset.bin"), content);
  // The download is written under a ".part" name and appears under its final name only when
  // complete, so a file found at the final path is a whole one.
  EXPECT_FALSE(std::filesystem::exists(dir / "asset.bin.part"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, content.size());
  EXPECT_EQ(progress.back().second, content.size());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);

  // The 404 has a body that must not be taken for the file, and the cut download fails after the
  // transfer has begun. Neither may leave the final file or its ".part" behind. Passing nullptr
  // for the progress callback is allowed.
  for (const char* name : {"missing.bin", "cut.bin"}) {
    SCOPED_TRACE(name);
    const HttpResult failed = Await(
        client, [&](auto cb) { client.Download(server.BaseUrl() + name, dir / name, 10, nullptr, cb); });
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_FALSE(std::filesystem::exists(dir / name));
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string(name) + ".part")));
  }

  // The target folder does not exist and is not created for the caller; the failure counts as
  // local, although the server could have answered.
  const HttpResult unwritable = Await(client, [&](auto cb) {
    client.Download(server.BaseUrl() + "asset.bin", dir / "no-such-folder" / "a.bin", 10, nullptr, cb);
  });
  EXPECT_EQ(unwritable.outcome, HttpOutcome::LocalError);
}

// Bodies longer than their limit end the exchange as TooLarge and leave nothing behind: in memory by the
// client's limit, downloads by the size the file should have (one byte over is refused, exactly is not).
TEST(HttpClientTest, BodiesOverTheirLimitAreRefusedWhole) {
  TestHttpServer server;
  server.SetRoute("GET", "/big", TestHttpResponse::Text(std::string(5000, 'x')));
  server.SetRoute("GET", "/cut", TestHttpResponse::Truncated(std::string(5000, 'x')));
  HttpClient::Options options;
  // One byte less than the 5000 byte body. The cut answer would otherwise be a ConnectionError, so
  // this also fixes which outcome wins when both apply.
  options.maxMemoryBodyBytes = 4999;
  HttpClient client(options);
  for (const char* path : {"big", "cut"}) {
    SCOPED_TRACE(path);
    const HttpResult result = Await(client, [&](auto cb) { client.Get(server.BaseUrl() + path, 5, cb); });
    EXPECT_EQ(result.outcome, HttpOutcome::TooLarge);
    EXPECT_TRUE(result.body.empty());
    EXPECT_NE(result.error.find("4999"), std::string::npos) << result.error;
  }
  testsupport::TempDir dir;
  struct Case {
    std::uint64_t limit;
    bool accepted;
  };
  // The limit is inclusive: 5000 bytes pass a limit of 5000 and fail one of 4999. The accepted
  // case also shows that downloads are not bound by maxMemoryBodyBytes, which is still 4999 on
  // this client.
  for (const Case& c : {Case{4999, false}, Case{5000, true}, Case{100, false}}) {
    SCOPED_TRACE(c.limit);
    const std::filesystem::path file = dir.path() / ("asset-" + std::to_string(c.limit));
    const HttpResult result = Await(
        client, [&](auto cb) { client.Download(server.BaseUrl() + "big", file, 5, c.limit, nullptr, cb); });
    EXPECT_EQ(result.Succeeded(), c.accepted) << engine::HttpOutcomeName(result.outcome);
    EXPECT_EQ(std::filesystem::exists(file), c.accepted);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
    if (!c.accepted) {
      EXPECT_EQ(result.outcome, HttpOutcome::TooLarge);
    }
  }
}

TEST(HttpClientTest, PathSegmentEncodingKeepsEveryParameterOneSegment) {
  // Unreserved characters stay as they are and a space becomes %20, not the + used in forms. Dots
  // are encoded only when they make up the whole segment, because "." and ".." are path steps that
  // URL handling may resolve away; "a..b" has no such meaning and is left alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a/b", "a%2Fb"},
      {"a b", "a%20b"},
      {"?x=1#f", "%3Fx%3D1%23f"},
      {"100%", "100%25"},
      {"ñ", "%C3%B1"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a..b", "a..b"},
      {"+&;", "%2B%26%3B"},
      {"", ""},
  };
  for (const auto& [raw, encoded] : cases) {
    EXPECT_EQ(HttpClient::EncodePathSegment(raw), encoded) << raw;
    EXPECT_EQ(testsupport::PercentDecode(encoded, false), raw);
  }
}

TEST(HttpClientTest, EncodedSegmentsArriveAsSent) {
  TestHttpServer server;
  server.SetRoute("GET", "/*", TestHttpResponse::Json("{}"));
  HttpClient client;
  // Joined without encoding, the slashes would add segments, the question mark would start a query
  // and the last ".." could remove the segment before it. Exactly 1 + 4 = 5 segments must arrive.
  const std::vector<std::string> parameters = {"../x", "a/b", "q?=1", ".."};
  std::string url = server.BaseUrl() + "fenda";
  for (const auto& p : parameters) url += "/" + HttpClient::EncodePathSegment(p);
  EXPECT_TRUE(Await(client, [&](auto cb) { client.Get(url, 5, cb); }).Succeeded());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto segments = requests[0].PathSegments();
  ASSERT_EQ(segments.size(), 1 + parameters.size());
  EXPECT_EQ(segments[0], "fenda");
  for (size_t i = 0; i < parameters.size(); ++i) {
    // Segments are split while still encoded and decoded one by one afterwards; decoding first
    // would turn %2F back into a separator. The index is shifted by one because segment 0 is the
    // fixed prefix.
    EXPECT_EQ(testsupport::PercentDecode(segments[i + 1], false), parameters[i]);
  }
}

}  // namespace
