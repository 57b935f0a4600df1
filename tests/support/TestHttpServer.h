#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // request target exactly as sent, percent-encoding included
  std::string path;    // target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // 1-based number of the connection it arrived on

  // First header of that name (case-insensitive), or empty.
  std::string Header(std::string_view name) const;
  // The body read as "application/x-www-form-urlencoded", fields in order, decoded.
  std::vector<std::pair<std::string, std::string>> FormFields() const;
  // Raw (undecoded) path segments after the leading "/".
  std::vector<std::string> PathSegments() const;
};

// What a route answers.
struct TestHttpResponse {
  enum class Mode {
    Normal,          // status line, headers, body
    DropConnection,  // close the connection without answering
    TruncatedBody,   // announce the whole body's length, send only the first half, close
    StalledBody,     // announce the whole body's length, send the first half, then nothing more until the
                     // client gives up (or the server stops)
    EndlessBody,     // announce no length and send the body (64 KiB of "x" when empty) over and over
                     // until the client gives up
  };
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // real time waited before answering (to provoke client time-outs)
  Mode mode = Mode::Normal;
  bool closeAfter = false;  // "Connection: close" and close after answering

  static TestHttpResponse Json(std::string body, int status = 200);
  static TestHttpResponse Text(std::string body, int status = 200);
  static TestHttpResponse Dropped();
  static TestHttpResponse Truncated(std::string body);
  static TestHttpResponse Stalled(std::string body);
  static TestHttpResponse Endless(std::string body = std::string());
};

// A small real HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests and benchmarks.
//
// It runs on its own threads (one accepting, one per connection), keeps connections alive unless told
// otherwise, records every request, and answers from routes matched on method and path. A route path that
// ends with "*" matches every path with that prefix. Requests that match no route get the fallback
// (404 with an empty JSON object unless changed). Stop() (or destruction) closes everything promptly, also
// while an answer is being delayed.
class TestHttpServer {
 public:
  using Handler = std::function<TestHttpResponse(const RecordedRequest&)>;

  TestHttpServer();  // starts listening at once
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:PORT/" (with the trailing slash).
  std::string BaseUrl() const;
  std::uint16_t Port() const { return port_; }

  // method "" matches any method. Later routes for the same method and path replace earlier ones.
  void SetRoute(std::string method, std::string path, TestHttpResponse response);
  void SetHandler(std::string method, std::string path, Handler handler);
  void SetFallback(TestHttpResponse response);
  void ClearRoutes();

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  // Requests whose path equals `path`, or starts with it when it ends with "*".
  std::vector<RecordedRequest> RequestsTo(std::string_view path) const;
  int ConnectionsAccepted() const;
  // Body bytes sent so far by stalled and endless answers.
  std::uint64_t StreamedBytes() const;
  void ClearRecords();

  // Blocks (real time) until at least `count` requests were received or the wait elapses.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds maxWait) const;

  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

// Decodes "%XX" sequences (and "+" as a space when `plusIsSpace`).
std::string PercentDecode(std::string_view text, bool plusIsSpace);

}  // namespace testsupport
