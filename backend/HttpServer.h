#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "backend/Api.h"
#include "backend/WebPortal.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tavol_backend {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 8080;                   // 0 = any free port
  std::filesystem::path contentDir;  // empty = no content hosting
  std::size_t maxBodyBytes = 64 * 1024;
  int readTimeoutSeconds = 10;
  int writeTimeoutSeconds = 10;
  int keepAliveSeconds = 5;
  int threads = 16;
  bool benchNoop = false;  // POST /bench/noop answers {"CODE":1} and does nothing (load benchmark)
  // Load balancers whose X-Forwarded-For header names the client (rate limits and log lines use it).
  std::vector<std::string> trustedProxies;
};

// The client's address: the peer's, unless the peer is a trusted proxy; then the right-most address of
// X-Forwarded-For that is not itself a trusted proxy (entries further left were written by the client and
// prove nothing). A malformed entry counts as the peer's address.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

// The HTTP side: the game's API, the hosted catalogue under /content/, the web pages under /web/, and one
// log line per request (JSON; never a password, a token, a student code or a mail's text).
class HttpServer {
 public:
  HttpServer(Api& api, WebPortal& portal, HttpSettings settings, std::ostream& log);
  ~HttpServer();

  // Binds the address; false with `error` set when it cannot. port() is known afterwards.
  bool Bind(std::string& error);
  int port() const { return port_; }
  // Serves until Stop(); in-flight requests finish first.
  bool Run();
  void Stop();

 private:
  void Routes();
  void ServeContent(const httplib::Request& req, httplib::Response& res);
  std::string Client(const httplib::Request& req) const;

  Api& api_;
  WebPortal& portal_;
  HttpSettings settings_;
  std::ostream& log_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> runStarted_{false};
  std::atomic<bool> runFinished_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace tavol_backend
