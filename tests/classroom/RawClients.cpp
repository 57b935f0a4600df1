#include "tests/classroom/RawClients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

namespace classroom {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A socket closed when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int MsUntil(Clock::time_point deadline) {
  const double left = std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A non-blocking socket connected to 127.0.0.1:port by the deadline (a server whose listen queue is full
// leaves the connection pending), or an invalid one.
Socket Connect(int port, Clock::time_point deadline) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return Socket();
    pollfd p{s.fd(), POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (::poll(&p, 1, MsUntil(deadline)) <= 0 ||
        ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return Socket();
    }
  }
  const int one = 1;
  ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

// Sends on a non-blocking socket until everything is sent, the peer goes, or the deadline.
bool SendAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, MsUntil(deadline)) <= 0) return false;
      continue;
    }
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until the peer closes or the deadline; true when it closed.
bool ReadToClose(int fd, std::string& into, Clock::time_point deadline) {
  char buffer[16384];
  while (true) {
    if (Clock::now() >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, std::min(MsUntil(deadline), 100));
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return true;
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

void Parse(const std::string& text, RawAnswer& answer) {
  const auto end = text.find("\r\n\r\n");
  answer.head = text.substr(0, end);
  if (end != std::string::npos) answer.body = text.substr(end + 4);
  if (text.rfind("HTTP/1.", 0) == 0 && text.size() >= 12) answer.status = std::atoi(text.c_str() + 9);
  answer.closedEarly = answer.status == 0;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + "=" + value;
  }
  return body;
}

}  // namespace

int RawAnswer::Code() const {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("CODE") || !json["CODE"].is_number_integer()) return 0;
  return json["CODE"].get<int>();
}

RawAnswer RawExchange(int port, const std::string& request, double seconds) {
  RawAnswer answer;
  const auto start = Clock::now();
  const auto deadline = After(seconds);
  Socket s = Connect(port, deadline);
  if (!s.valid()) {
    answer.closedEarly = true;
    answer.ms = MsSince(start);
    return answer;
  }
  std::string text;
  // A server may answer (413) and close before the whole request is sent: what it said still counts.
  SendAll(s.fd(), request, deadline);
  answer.timedOut = !ReadToClose(s.fd(), text, deadline);
  Parse(text, answer);
  answer.ms = MsSince(start);
  return answer;
}

// ---------------------------------------------------------------------------------------------------------

void StatusProbe::Start() {
  thread_ = std::jthread([this] {
    while (true) {
      RawAnswer answer =
          RawExchange(port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10);
      std::unique_lock lock(mutex_);
      answers_.push_back(std::move(answer));
      if (wake_.wait_for(lock, std::chrono::duration<double>(every_), [this] { return stop_; })) return;
    }
  });
}

void StatusProbe::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// ---------------------------------------------------------------------------------------------------------

HostileClients::HostileClients(int port, Options options) : port_(port), options_(std::move(options)) {}

bool HostileClients::Stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool HostileClients::Pause(double seconds) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; });
}

void HostileClients::Start() {
  threads_.emplace_back([this] { Drip(); });
  threads_.emplace_back([this] { Idle(); });
  if (!options_.rangeFile.empty()) threads_.emplace_back([this] { Repeat(true); });
  threads_.emplace_back([this] { Repeat(false); });
  for (int i = 0; i < options_.registrations; ++i) threads_.emplace_back([this, i] { Register(i); });
}

bool HostileClients::WaitInPlace(double seconds) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
    return dripInPlace_ >= options_.drippers && idleInPlace_ >= options_.idle;
  });
}

bool HostileClients::WaitForDripsCut(double seconds) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                        [this] { return dripOpened_ >= 2 * options_.drippers; });
}

void HostileClients::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

// Each connection starts a request and adds one header line per step, forever; one the server closes is
// opened again.
void HostileClients::Drip() {
  std::vector<Socket> sockets(static_cast<std::size_t>(options_.drippers));
  std::vector<int> lines(sockets.size(), 0);
  int opened = 0;
  bool placed = false;
  do {
    for (std::size_t i = 0; i < sockets.size() && !Stopping(); ++i) {
      if (sockets[i].valid()) {
        // A server that answered (408, 400) or closed has ended this one.
        pollfd p{sockets[i].fd(), POLLIN, 0};
        char scratch[512];
        if (::poll(&p, 1, 0) > 0 && ::recv(sockets[i].fd(), scratch, sizeof scratch, MSG_DONTWAIT) <= 0) {
          sockets[i].Close();
        }
      }
      if (!sockets[i].valid()) {
        sockets[i] = Connect(port_, After(0.2));
        if (!sockets[i].valid()) continue;
        ++opened;
        lines[i] = 0;
        if (!SendAll(sockets[i].fd(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", After(0.2)))
          sockets[i].Close();
        continue;
      }
      const std::string line = "X-Goteo-" + std::to_string(lines[i]++) + ": a\r\n";
      if (!SendAll(sockets[i].fd(), line, After(0.2))) sockets[i].Close();
    }
    {
      std::lock_guard lock(mutex_);
      if (!placed) dripInPlace_ = options_.drippers;
      dripOpened_ = opened;
    }
    placed = true;
    wake_.notify_all();
  } while (Pause(options_.dripSeconds));
  std::lock_guard lock(mutex_);
  report_.dripConnections = opened;
}

// Connections that send one keep-alive request, read its answer and then stay silent; the server may close
// them (its keep-alive limit), and they are opened again, at most once a second each.
void HostileClients::Idle() {
  std::vector<Socket> sockets(static_cast<std::size_t>(options_.idle));
  std::vector<Clock::time_point> openedAt(sockets.size());
  int opened = 0;
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  bool placed = false;
  do {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < sockets.size() && !Stopping(); ++i) {
      if (sockets[i].valid()) {
        pollfd p{sockets[i].fd(), POLLIN, 0};
        char scratch[4096];
        while (::poll(&p, 1, 0) > 0) {
          if (::recv(sockets[i].fd(), scratch, sizeof scratch, MSG_DONTWAIT) <= 0) {
            sockets[i].Close();
            break;
          }
        }
      }
      if (!sockets[i].valid() && now - openedAt[i] >= std::chrono::seconds(1)) {
        openedAt[i] = now;
        sockets[i] = Connect(port_, After(0.2));
        if (!sockets[i].valid()) continue;
        ++opened;
        if (!SendAll(sockets[i].fd(), request, After(0.2))) sockets[i].Close();
      }
    }
    if (!placed) {
      placed = true;
      std::lock_guard lock(mutex_);
      idleInPlace_ = options_.idle;
    }
    wake_.notify_all();
  } while (Pause(0.1));
  std::lock_guard lock(mutex_);
  report_.idleConnections = opened;
}

// A request with several ranges of one file, or a body far over any limit, again and again.
void HostileClients::Repeat(bool multiRange) {
  std::string request;
  if (multiRange) {
    request = "GET /content/" + options_.rangeFile +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99,1000-1099,5000-5099,7-7\r\n"
              "Connection: close\r\n\r\n";
  } else {
    const std::string body(8u << 20, 'a');
    request =
        "POST /fenda/saveProgress HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\nstudentId=" + body;
  }
  do {
    RawAnswer answer = RawExchange(port_, request, 10);
    std::lock_guard lock(mutex_);
    (multiRange ? report_.multiRange : report_.oversized).push_back(std::move(answer));
  } while (Pause(options_.repeatSeconds));
}

void HostileClients::Register(int index) {
  const std::string body = Form({{"email", "familia" + std::to_string(index) + "%40example.org"},
                                 {"password", "secreto123"},
                                 {"proyectId", options_.project}});
  const std::string request =
      "POST /users/registerFromApp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  RawAnswer answer = RawExchange(port_, request, 30);
  std::lock_guard lock(mutex_);
  report_.registrations.push_back(std::move(answer));
}

}  // namespace classroom
