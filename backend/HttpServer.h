#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/Api.h"
#include "backend/WebPortal.h"

namespace tavol_backend {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 8080;                   // 0 = any free port
  std::filesystem::path contentDir;  // empty = no content hosting
  std::size_t maxBodyBytes = 64 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;  // a longer request head gets 431
  // Deadlines of one request, counted from its first byte: the whole head, and the whole body.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds bodyTimeout{30000};
  // A keep-alive connection without a byte of a next request is closed after this long; once more than
  // half of maxConnections are open, after idleTimeoutUnderPressure.
  std::chrono::milliseconds idleTimeout{5000};
  std::chrono::milliseconds idleTimeoutUnderPressure{1000};
  // Each write of an answer must make progress within this long (a slow reader is cut off).
  std::chrono::milliseconds writeTimeout{10000};
  // Connections beyond this many are closed as soon as they are accepted.
  std::size_t maxConnections = 20000;
  int threads = 0;             // the pool that runs the handlers; 0 = one per core
  int ioThreads = 0;           // the threads that run the sockets; 0 = 1, or 2 with more than 4 cores
  int hashThreads = 2;         // the pool of requests that hash or verify a password (argon2id, 64 MiB each)
  std::size_t hashQueue = 64;  // of those, how many may wait; beyond, "busy" (CODE -12) at once
  bool benchNoop = false;      // POST /bench/noop answers {"CODE":1} and does nothing (load benchmark)
  // Load balancers whose X-Forwarded-For header names the client (rate limits and log lines use it).
  std::vector<std::string> trustedProxies;
};

// The client's address: the peer's, unless the peer is a trusted proxy; then the right-most address of
// X-Forwarded-For that is not itself a trusted proxy (entries further left were written by the client and
// prove nothing). A malformed entry counts as the peer's address.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

// What a Range header asks of a file of `size` bytes. Exactly one range is served (206); several, a
// header that is not "bytes=..." or a malformed range get the whole file; one range that starts at or
// beyond the end cannot be satisfied (416).
struct ByteRange {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};
ByteRange ChooseRange(std::string_view header, std::uint64_t size);

// The HTTP side: the game's API, the hosted catalogue under /content/, the web pages under /web/, and one
// log line per request (JSON; never a password, a token, a student code or a mail's text).
//
// Boost.Beast over Asio: a few I/O threads carry every socket (an idle or slow connection costs a socket
// and a little memory, never a thread); the handlers run on a pool, the requests that hash a password on a
// small pool of their own with a bounded queue; the I/O side writes the answers back.
class HttpServer {
 public:
  HttpServer(Api& api, WebPortal& portal, HttpSettings settings, std::ostream& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; false with `error` set when it cannot. port() is known afterwards.
  bool Bind(std::string& error);
  int port() const { return port_; }
  // Serves until Stop(); in-flight requests finish first.
  bool Run();
  // Stops accepting, closes idle connections, lets the requests in flight be answered; Run() then
  // returns. Safe from any thread, also before Run().
  void Stop();

  // Open connections (for tests and benchmarks).
  std::size_t OpenConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace tavol_backend
