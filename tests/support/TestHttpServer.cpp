/*
 * Serves scripted HTTP answers on a loopback port and records what clients sent. One thread
 * accepts connections and starts a thread for each, which reads requests in a loop, picks a
 * route's handler or the fallback, records the request and then sends the answer, possibly broken
 * on purpose by its mode. Routes, the fallback, records and the thread list share one mutex. An
 * eventfd that is written once and never read wakes the threads waiting in poll, so Stop can join
 * them before the descriptors are closed.
 */
#include "tests/support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Sizes are compared first because this form of std::equal reads as many characters from b as a
// has. The casts matter too: tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool PathMatches(std::string_view pattern, std::string_view path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.starts_with(pattern.substr(0, pattern.size() - 1));
  }
  return pattern == path;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Gives -1 for anything but a hex digit, which PercentDecode uses to leave a malformed escape as
// it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error result; otherwise SIGPIPE could end the whole test process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

// With plusIsSpace, "a%20b+c" becomes "a b c"; without it the plus stays. An incomplete or invalid
// escape such as "%4" or "%zz" is copied unchanged.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty string.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::FormFields() const {
  std::vector<std::pair<std::string, std::string>> fields;
  if (body.empty()) return fields;
  size_t start = 0;
  // The bound includes the end of the body so that a trailing separator yields a last, empty
  // field: "a=1&" gives ("a", "1") and ("", ""). A field without an equals sign gets an empty
  // value.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    // Splitting happens before decoding, so an escaped "&" or "=" inside a value does not act as a
    // separator.
    std::string_view pair(body.data() + start, end - start);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(PercentDecode(pair, true), std::string());
    } else {
      fields.emplace_back(PercentDecode(pair.substr(0, eq), true), PercentDecode(pair.substr(eq + 1), true));
    }
    start = end + 1;
  }
  return fields;
}

// Empty segments are kept: "/a//b/" gives "a", "", "b", "", and "/" gives one empty segment.
// Escapes are not decoded here.
std::vector<std::string> RecordedRequest::PathSegments() const {
  std::vector<std::string> segments;
  std::string_view rest(path);
  if (rest.starts_with('/')) rest.remove_prefix(1);
  while (true) {
    const size_t slash = rest.find('/');
    segments.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

TestHttpResponse TestHttpResponse::Json(std::string body, int status) {
  TestHttpResponse response;
  response.body = std::move(body);
  response.status = status;
  return response;
}

TestHttpResponse TestHttpResponse::Text(std::string body, int status) {
  TestHttpResponse response;
  response.body = std::move(body);
  response.status = status;
  response.contentType = "text/plain";
  return response;
}

TestHttpResponse TestHttpResponse::Dropped() {
  TestHttpResponse response;
  response.mode = Mode::DropConnection;
  return response;
}

TestHttpResponse TestHttpResponse::Truncated(std::string body) {
  TestHttpResponse response;
  response.body = std::move(body);
  response.mode = Mode::TruncatedBody;
  return response;
}

TestHttpResponse TestHttpResponse::Stalled(std::string body) {
  // Both modes send half the body; they differ in what follows, a closed connection or silence on
  // an open one.
  TestHttpResponse response = Truncated(std::move(body));
  response.mode = Mode::StalledBody;
  return response;
}

TestHttpResponse TestHttpResponse::Endless(std::string body) {
  TestHttpResponse response;
  // The body is the block that gets repeated. It must not be empty, because sending nothing
  // succeeds at once and the loop would spin without ever noticing the client or the stop signal.
  response.body = body.empty() ? std::string(64u << 10, 'x') : std::move(body);
  response.mode = Mode::EndlessBody;
  return response;
}

// ---------------------------------------------------------------------------------------------------------

class TestHttpServer::Impl {
 public:
  Impl() {
    stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (stopFd_ < 0 || listenFd_ < 0) throw std::runtime_error("TestHttpServer: no socket");
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide;
    // getsockname below finds out which one it was.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 512) != 0) {
      throw std::runtime_error("TestHttpServer: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof(address);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Started last, when the descriptors and the port are ready for the new thread.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }

  ~Impl() { Stop(); }

  void Stop() {
    // Makes a repeated call return at once, as when a test stops the server itself and the
    // destructor follows.
    if (stopped_.exchange(true)) return;
    const std::uint64_t one = 1;
    // Nobody reads this value back, so the descriptor stays readable and every thread that polls
    // it, now or later, sees the stop.
    [[maybe_unused]] ssize_t ignored = ::write(stopFd_, &one, sizeof(one));
    // The accept thread ends first, so no connection thread can be added after the list is taken.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
      // The list is taken under the lock but joined outside it: a connection thread may still need
      // the mutex to finish its request, and waiting for it with the mutex held would deadlock.
      std::lock_guard lock(mutex_);
      threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listenFd_);
    ::close(stopFd_);
  }

  // Replaces a route with the same method and path and puts the new one at the end. Since the
  // search runs from the end, the latest of several matching routes wins.
  void SetRoute(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.erase(std::remove_if(routes_.begin(), routes_.end(),
                                 [&](const Route& r) { return r.method == method && r.path == path; }),
                  routes_.end());
    routes_.push_back(Route{std::move(method), std::move(path), std::move(handler)});
  }

  void SetFallback(TestHttpResponse response) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(response);
  }

  void ClearRoutes() {
    std::lock_guard lock(mutex_);
    routes_.clear();
  }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::size_t RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

  // Connections are counted when accepted, even if no request follows. StreamedBytes covers only
  // bodies sent in the stalled and endless modes, and ClearRecords resets neither counter.
  int ConnectionsAccepted() const { return connections_.load(); }
  std::uint64_t StreamedBytes() const { return streamed_.load(); }

  void ClearRecords() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  bool WaitForRequests(std::size_t count, std::chrono::milliseconds maxWait) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so requests that arrived earlier count as well. The
    // result is false if the time runs out first.
    return requestArrived_.wait_for(lock, maxWait, [&] { return requests_.size() >= count; });
  }

  std::uint16_t port = 0;

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };

  void AcceptLoop() {
    while (true) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
      // Numbers start at 1 and go into each request, so tests can tell whether a client reused its
      // connection.
      const int number = ++connections_;
      std::lock_guard lock(mutex_);
      connectionThreads_.emplace_back([this, fd, number] {
        ServeConnection(fd, number);
        ::close(fd);
      });
    }
  }

  // Waits until the socket is readable; false when stopping or on error.
  bool WaitReadable(int fd) {
    while (true) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Stopping takes precedence over data that is also waiting.
      if (fds[1].revents != 0) return false;
      // Hang-ups and errors count as readable too, so the recv that follows reports them.
      return fds[0].revents != 0;
    }
  }

  // Real-time wait that ends early when the server stops; false when stopping.
  bool Delay(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) return true;
    pollfd stop{stopFd_, POLLIN, 0};
    // poll returns 0 only when the time ran out without a stop signal.
    return ::poll(&stop, 1, static_cast<int>(delay.count())) == 0;
  }

  // Sends everything unless the client goes away or the server stops meanwhile.
  bool SendWhileRunning(int fd, std::string_view data) {
    while (!data.empty()) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
      // A writable socket may still lack room for the whole block. MSG_DONTWAIT makes send take
      // what fits, so the thread returns to poll, where it can see a stop.
      const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<size_t>(sent));
      streamed_ += static_cast<std::uint64_t>(sent);
    }
    return true;
  }

  // Holds the connection open, sending nothing, until the client closes it or the server stops.
  void HoldUntilClosed(int fd) {
    char chunk[4096];
    while (WaitReadable(fd)) {
      // Whatever the client still sends is discarded; only the end of its stream or an error ends
      // the wait.
      if (::recv(fd, chunk, sizeof(chunk), 0) <= 0) return;
    }
  }

  bool ReadMore(int fd, std::string& buffer) {
    if (!WaitReadable(fd)) return false;
    char chunk[16384];
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
    return true;
  }

  void ServeConnection(int fd, int number) {
    // Lives as long as the connection: one read may bring the start of the next request, and those
    // bytes must be kept for the next round.
    std::string buffer;
    while (true) {
      size_t headerEnd;
      while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(fd, buffer)) return;
      }
      RecordedRequest request;
      request.connection = number;
      std::string_view head(buffer.data(), headerEnd);
      size_t lineEnd = head.find("\r\n");
      std::string_view requestLine = head.substr(0, lineEnd);
      const size_t sp1 = requestLine.find(' ');
      const size_t sp2 = requestLine.rfind(' ');
      // A request line needs two separate spaces; otherwise the connection closes without an
      // answer or a record.
      if (sp1 == std::string_view::npos || sp2 == sp1) return;
      request.method = std::string(requestLine.substr(0, sp1));
      // For "GET /x?y=1 HTTP/1.1" the target is "/x?y=1" and the path "/x". Routes match on the
      // path alone.
      request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
      request.path = request.target.substr(0, request.target.find('?'));
      const bool http10 = requestLine.substr(sp2 + 1) == "HTTP/1.0";
      // lineEnd marks the break before the next header line, so each line starts two characters
      // later. Lines without a colon are skipped.
      while (lineEnd != std::string_view::npos) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        std::string_view line = head.substr(
            lineEnd + 2, next == std::string_view::npos ? std::string_view::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
          request.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
        }
        lineEnd = next;
      }
      // Removes the head and its blank line, leaving the body at the front. The views into the
      // buffer must not be used after this.
      buffer.erase(0, headerEnd + 4);

      size_t contentLength = 0;
      const std::string lengthText = request.Header("Content-Length");
      if (!lengthText.empty()) {
        try {
          contentLength = std::stoul(lengthText);
        } catch (const std::exception&) {
          return;
        }
      }
      // A client that sent this header may hold back its body until it gets the interim answer, so
      // it has to go out before the body is read.
      if (EqualsIgnoreCase(request.Header("Expect"), "100-continue")) {
        if (!SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return;
      }
      while (buffer.size() < contentLength) {
        if (!ReadMore(fd, buffer)) return;
      }
      request.body = buffer.substr(0, contentLength);
      // Only this body is removed; anything beyond it belongs to the next request.
      buffer.erase(0, contentLength);

      Handler handler;
      TestHttpResponse response;
      {
        // The handler is copied out under the lock and called after its release, so it can use the
        // server's own methods without deadlock, and slow handlers do not hold up other
        // connections. Handlers may therefore run on several threads at once.
        std::lock_guard lock(mutex_);
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
          // An empty method in a route matches any method.
          if ((it->method.empty() || it->method == request.method) && PathMatches(it->path, request.path)) {
            handler = it->handler;
            break;
          }
        }
        if (!handler) response = fallback_;
      }
      if (handler) response = handler(request);
      const bool clientWantsClose = http10 || EqualsIgnoreCase(request.Header("Connection"), "close");
      {
        std::lock_guard lock(mutex_);
        // Recorded after the handler has run but before anything of the answer is sent, so a
        // client that has its answer can rely on the request being listed. Dropped and delayed
        // requests are recorded too.
        requests_.push_back(std::move(request));
      }
      requestArrived_.notify_all();

      if (!Delay(response.delay)) return;
      if (response.mode == TestHttpResponse::Mode::DropConnection) return;
      const bool close =
          response.closeAfter || clientWantsClose || response.mode == TestHttpResponse::Mode::TruncatedBody;
      std::string out =
          "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
      if (!response.contentType.empty()) out += "Content-Type: " + response.contentType + "\r\n";
      for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
      if (response.mode == TestHttpResponse::Mode::EndlessBody) {
        // No length is announced, so for the client the body lasts until the connection closes.
        out += "Connection: close\r\n\r\n";
        if (!SendAll(fd, out)) return;
        while (SendWhileRunning(fd, response.body)) {
        }
        return;
      }
      // Announces the full size even when only half is sent: a truncated body of 10 bytes promises
      // 10, delivers 5 and closes, which the client can recognise as incomplete.
      out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      if (close) out += "Connection: close\r\n";
      out += "\r\n";
      if (response.mode == TestHttpResponse::Mode::StalledBody) {
        if (SendAll(fd, out))
          SendWhileRunning(fd, std::string_view(response.body).substr(0, response.body.size() / 2));
        // The connection stays open without the missing half, so the client has to give up by its
        // own timeout.
        HoldUntilClosed(fd);
        return;
      }
      if (response.mode == TestHttpResponse::Mode::TruncatedBody) {
        out += response.body.substr(0, response.body.size() / 2);
      } else {
        out += response.body;
      }
      // Without a close the loop goes on to the next request on this connection.
      if (!SendAll(fd, out) || close) return;
    }
  }

  int listenFd_ = -1;
  int stopFd_ = -1;
  std::atomic<bool> stopped_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::uint64_t> streamed_{0};
  std::thread acceptThread_;

  // Guards the members below it; the counters above are atomic and need no lock.
  mutable std::mutex mutex_;
  mutable std::condition_variable requestArrived_;
  std::vector<std::thread> connectionThreads_;
  std::vector<Route> routes_;
  // Answers requests that no route matches until SetFallback replaces it; ClearRoutes leaves it
  // alone.
  TestHttpResponse fallback_ = TestHttpResponse::Json("{}", 404);
  std::vector<RecordedRequest> requests_;
};

// ---------------------------------------------------------------------------------------------------------

TestHttpServer::TestHttpServer() : impl_(std::make_unique<Impl>()) { port_ = impl_->port; }
// Defined here, where Impl is complete, as deleting it through the unique_ptr requires. Impl's
// destructor stops the server.
TestHttpServer::~TestHttpServer() = default;

std::string TestHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// The handler keeps its own copy of the response and returns a fresh copy for each request, so a
// route can answer any number of times.
void TestHttpServer::SetRoute(std::string method, std::string path, TestHttpResponse response) {
  impl_->SetRoute(std::move(method), std::move(path),
                  [response = std::move(response)](const RecordedRequest&) { return response; });
}

void TestHttpServer::SetHandler(std::string method, std::string path, Handler handler) {
  impl_->SetRoute(std::move(method), std::move(path), std::move(handler));
}

void TestHttpServer::SetFallback(TestHttpResponse response) { impl_->SetFallback(std::move(response)); }
void TestHttpServer::ClearRoutes() { impl_->ClearRoutes(); }
std::vector<RecordedRequest> TestHttpServer::Requests() const { return impl_->Requests(); }
std::size_t TestHttpServer::RequestCount() const { return impl_->RequestCount(); }
int TestHttpServer::ConnectionsAccepted() const { return impl_->ConnectionsAccepted(); }
std::uint64_t TestHttpServer::StreamedBytes() const { return impl_->StreamedBytes(); }
void TestHttpServer::ClearRecords() { impl_->ClearRecords(); }

std::vector<RecordedRequest> TestHttpServer::RequestsTo(std::string_view path) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : impl_->Requests()) {
    // Moving is fine here because Requests returned a copy; the server's records stay whole. The
    // path may end in a star, as in a route.
    if (PathMatches(path, request.path)) matching.push_back(std::move(request));
  }
  return matching;
}

bool TestHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds maxWait) const {
  return impl_->WaitForRequests(count, maxWait);
}

// Records and counters stay readable after stopping.
void TestHttpServer::Stop() { impl_->Stop(); }

}  // namespace testsupport
