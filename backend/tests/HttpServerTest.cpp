// The HTTP layer against hostile and numerous clients: per-request deadlines, idle connections, limits of
// the head and the body, byte ranges, the password lane, many open connections and a graceful stop. The
// hostile clients are raw sockets; the well-behaved ones the tests' HTTP client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <optional>

#include "backend/ServerMain.h"
#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A client socket to 127.0.0.1:port that sends and reads exactly what a test says.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(RawConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  RawConnection& operator=(RawConnection&&) = delete;
  RawConnection(const RawConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits up to `limit` for the server to close the connection, dropping what it sends; the seconds it
  // took, or none when it is still open.
  std::optional<double> WaitClosed(milliseconds limit) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<milliseconds>(limit - (Clock::now() - start));
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
      if (n <= 0) return SecondsSince(start);
    }
    return std::nullopt;
  }

  // Reads one answer (head and a Content-Length body, none after HEAD) within `limit`, starting with what
  // arrived after the last one; empty when none came.
  std::string ReadAnswer(milliseconds limit = milliseconds(5000), bool head = false) {
    const auto start = Clock::now();
    // A pipelined answer may have arrived with the previous one.
    std::string text = std::move(pending_);
    pending_.clear();
    std::size_t wanted = std::string::npos;
    while (Clock::now() - start < limit) {
      const auto headEnd = text.find("\r\n\r\n");
      if (headEnd != std::string::npos && wanted == std::string::npos) {
        std::size_t length = 0;
        const auto at = Lower(text.substr(0, headEnd)).find("content-length:");
        if (at != std::string::npos && !head) length = std::stoul(text.substr(at + 15));
        wanted = headEnd + 4 + length;
      }
      if (wanted != std::string::npos && text.size() >= wanted) {
        pending_ = text.substr(wanted);
        return text.substr(0, wanted);
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }
  // What arrived after the last answer read.
  const std::string& pending() const { return pending_; }

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

int StatusOf(const std::string& answer) {
  if (answer.size() < 12 || answer.rfind("HTTP/1.", 0) != 0) return -1;
  return std::stoi(answer.substr(9, 3));
}

nlohmann::json BodyOf(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return nullptr;
  return nlohmann::json::parse(answer.substr(at + 4), nullptr, false);
}

// The status probe on a new connection; its answer time in seconds, or a large value when none came.
double ProbeSeconds(int port) {
  const auto start = Clock::now();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(5, 0);
  const auto result = client.Get("/");
  if (!result || result->status != 200) return 99;
  return SecondsSince(start);
}

void RaiseDescriptorLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

class Http : public BackendFixture {
 protected:
  void SetUp() override {}  // each test starts the server with its own settings
  void StartWith(std::function<void(tavol_backend::HttpSettings&)> tune) {
    tuneHttp = std::move(tune);
    Start();
  }
};

// Connections that drip their head (one line every 100 ms) are closed at the head's deadline, however
// often they send; meanwhile they hold no thread, and the probe answers at once.
TEST_F(Http, DrippingHeadsAreClosedAtTheDeadlineWhileOthersAreServed) {
  StartWith([](tavol_backend::HttpSettings& h) {
    h.headerTimeout = milliseconds(1000);
    h.threads = 2;
  });
  if (!Ready()) return;
  constexpr int kDrippers = 24;  // far more than the pool's threads
  std::vector<RawConnection> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    drippers.emplace_back(port);
    ASSERT_TRUE(drippers.back().ok());
  }
  auto probes = std::async(std::launch::async, [this] {
    std::vector<double> times;
    for (int i = 0; i < 8; ++i) times.push_back(ProbeSeconds(port));
    return times;
  });
  const auto start = Clock::now();
  for (auto& d : drippers) d.Send("GET / HTTP/1.1\r\n");
  std::vector<std::optional<double>> closedAt(kDrippers);
  int open = kDrippers;
  while (open > 0 && SecondsSince(start) < 4) {
    for (int i = 0; i < kDrippers; ++i) {
      if (closedAt[i]) continue;
      drippers[i].Send("X-Drip: " + std::to_string(i) + "\r\n");
      pollfd p{drippers[i].fd(), POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char buffer[256];
        if (::recv(drippers[i].fd(), buffer, sizeof(buffer), MSG_DONTWAIT) <= 0) {
          closedAt[i] = SecondsSince(start);
          --open;
        }
      }
    }
    std::this_thread::sleep_for(milliseconds(100));  // the drip's own pace
  }
  for (int i = 0; i < kDrippers; ++i) {
    ASSERT_TRUE(closedAt[i].has_value()) << "connection " << i << " still open after 4 s";
    EXPECT_GE(*closedAt[i], 0.9) << i;
    EXPECT_LE(*closedAt[i], 1.8) << i;
  }
  for (const double t : probes.get()) EXPECT_LT(t, 0.5);
}

// Idle connections (no byte of a request) wait in the I/O threads: hundreds of them do not delay a new
// client; each is closed after the idle time-out, and sooner while more than half the cap is open (until
// no more than half is).
TEST_F(Http, IdleConnectionsAreClosedAfterTheirTimeOut) {
  struct Case {
    const char* name;
    std::size_t maxConnections;
    int idle;      // connections held
    int quickMin;  // of them, closed within 0.8 s at least
    int quickMax;  // and at most
  };
  const std::vector<Case> cases = {
      {"few of the cap: the idle time-out", 1000, 200, 0, 0},
      {"over half of the cap: the short one", 300, 200, 50, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith([&c](tavol_backend::HttpSettings& h) {
      h.idleTimeout = milliseconds(1200);
      h.idleTimeoutUnderPressure = milliseconds(200);
      h.maxConnections = c.maxConnections;
      h.threads = 2;
    });
    if (!Ready()) return;
    std::vector<RawConnection> idle;
    for (int i = 0; i < c.idle; ++i) {
      idle.emplace_back(port);
      ASSERT_TRUE(idle.back().ok());
    }
    const auto start = Clock::now();
    // Another client, during the idle wait, is answered at once.
    EXPECT_LT(ProbeSeconds(port), 0.5);
    std::vector<double> closedAt(idle.size(), -1);
    std::size_t closed = 0;
    while (closed < idle.size() && SecondsSince(start) < 3) {
      std::vector<pollfd> fds;
      for (std::size_t i = 0; i < idle.size(); ++i) {
        fds.push_back({closedAt[i] < 0 ? idle[i].fd() : -1, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < idle.size(); ++i) {
        char buffer[64];
        if (fds[i].revents != 0 && ::recv(idle[i].fd(), buffer, sizeof(buffer), MSG_DONTWAIT) <= 0) {
          closedAt[i] = SecondsSince(start);
          ++closed;
        }
      }
    }
    ASSERT_EQ(closed, idle.size()) << "still open after 3 s";
    const int quick =
        static_cast<int>(std::count_if(closedAt.begin(), closedAt.end(), [](double t) { return t < 0.8; }));
    EXPECT_GE(quick, c.quickMin);
    EXPECT_LE(quick, c.quickMax);
    for (const double t : closedAt) EXPECT_LE(t, 2.0);
    Stop();
  }
}

// A keep-alive connection that made a request is idle afterwards like a new one; a second request on it
// before the time-out is served on the same connection, pipelined requests are answered in order.
TEST_F(Http, KeepAliveAndPipelinedRequestsShareTheConnection) {
  StartWith([](tavol_backend::HttpSettings& h) { h.idleTimeout = milliseconds(500); });
  if (!Ready()) return;
  RawConnection c(port);
  ASSERT_TRUE(
      c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /content/media/blob.bin HTTP/1.1\r\nHost: x\r\n"
             "Range: bytes=0-3\r\n\r\n"));
  const std::string first = c.ReadAnswer();
  EXPECT_EQ(StatusOf(first), 200);
  EXPECT_EQ(BodyOf(first).value("CODE", 0), 1);
  const std::string second = c.ReadAnswer();
  EXPECT_EQ(StatusOf(second), 206) << second;
  EXPECT_EQ(second.substr(second.size() - 4), std::string("\x00\x01\x02\x03", 4));
  ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(StatusOf(c.ReadAnswer()), 200);
  const auto closed = c.WaitClosed(milliseconds(2000));
  ASSERT_TRUE(closed.has_value());
  EXPECT_GE(*closed, 0.4);
}

// A body that drips slower than the body's deadline is cut off at the deadline; a body announced over
// --max-body is refused (413 with CODE/MESSAGE) before the client has sent any of it, a chunked one as soon
// as it passes the limit; a head over the limit gets 431.
TEST_F(Http, BodyAndHeadLimits) {
  StartWith([](tavol_backend::HttpSettings& h) {
    h.headerTimeout = milliseconds(500);
    h.bodyTimeout = milliseconds(1000);
    h.maxBodyBytes = 4096;
  });
  if (!Ready()) return;
  {
    RawConnection c(port);
    const auto start = Clock::now();
    ASSERT_TRUE(
        c.Send("POST /fenda/saveProgress HTTP/1.1\r\nHost: x\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n"));
    std::optional<double> closed;
    while (!closed && SecondsSince(start) < 4) {
      c.Send("a");
      closed = c.WaitClosed(milliseconds(150));
    }
    ASSERT_TRUE(closed.has_value());
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_LE(SecondsSince(start), 1.6);
  }
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  const std::vector<Case> cases = {
      {"announced body of 1 GB, none of it sent",
       "POST /fenda/saveProgress HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 1000000000\r\n\r\n", 413},
      {"announced body one byte over",
       "POST /fenda/saveProgress HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 4097\r\n\r\n" +
           std::string(4097, 'a'),
       413},
      {"chunked body over the limit",
       "POST /fenda/saveProgress HTTP/1.1\r\nHost: x\r\n" + form + "Transfer-Encoding: chunked\r\n\r\n" +
           "1000\r\n" + std::string(4096, 'a') + "\r\n10\r\n" + std::string(16, 'a') + "\r\n0\r\n\r\n",
       413},
      {"head over 16 KiB", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(17 * 1024, 'b') + "\r\n\r\n",
       431},
      {"malformed request line", "GET\x01/ HTTP/1.1\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.Send(c.request)) << c.name;
    const std::string answer = raw.ReadAnswer();
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
    const auto body = BodyOf(answer);
    ASSERT_TRUE(body.is_object()) << c.name;
    EXPECT_EQ(body.value("CODE", 0), -1) << c.name;
    EXPECT_FALSE(body.value("MESSAGE", "").empty()) << c.name;
    EXPECT_TRUE(raw.WaitClosed(milliseconds(3000)).has_value()) << c.name;
  }
  // Exactly at the limit is accepted (and answered by the API).
  const Answer atLimit = PostRaw("/fenda/saveProgress", "studentId=" + std::string(4096 - 10, 'a'));
  EXPECT_EQ(atLimit.status, 200);
  EXPECT_EQ(ProbeSeconds(port) < 1, true);
}

// Which part of a file a Range header gets.
TEST(ChooseRange, Table) {
  using tavol_backend::ByteRange;
  using Kind = ByteRange::Kind;
  struct Case {
    std::string header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first, length;
  };
  std::string overlapping = "bytes=";
  for (int i = 0; i < 700; ++i) overlapping += (i ? "," : "") + std::string("0-1112728");
  const std::vector<Case> cases = {
      {"bytes=10-19", 1000, Kind::kPart, 10, 10},
      {"bytes=0-0", 1000, Kind::kPart, 0, 1},
      {"bytes=999-999", 1000, Kind::kPart, 999, 1},
      {"bytes=990-", 1000, Kind::kPart, 990, 10},
      {"bytes=990-5000", 1000, Kind::kPart, 990, 10},
      {"bytes=-10", 1000, Kind::kPart, 990, 10},
      {"bytes=-1000", 1000, Kind::kPart, 0, 1000},
      {"bytes=-5000", 1000, Kind::kPart, 0, 1000},
      {"Bytes= 5 - 9 ", 1000, Kind::kPart, 5, 5},
      {"bytes=0-99999999999999999999999", 1000, Kind::kPart, 0, 1000},
      {"bytes=999-", 1000, Kind::kPart, 999, 1},
      {"bytes=1000-", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=1000-2000", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=99999999999999999999999-", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::kUnsatisfiable, 0, 0},
      {"bytes=-1", 0, Kind::kUnsatisfiable, 0, 0},
      {"bytes=0-9,20-29", 1000, Kind::kWhole, 0, 0},
      {"bytes=0-9,", 1000, Kind::kPart, 0, 10},
      {overlapping, 1112729, Kind::kWhole, 0, 0},
      {"bytes=5-2", 1000, Kind::kWhole, 0, 0},
      {"bytes=abc", 1000, Kind::kWhole, 0, 0},
      {"bytes=1-2-3", 1000, Kind::kWhole, 0, 0},
      {"bytes=-", 1000, Kind::kWhole, 0, 0},
      {"bytes=", 1000, Kind::kWhole, 0, 0},
      {"bytes 0-9", 1000, Kind::kWhole, 0, 0},
      {"items=0-9", 1000, Kind::kWhole, 0, 0},
      {"bytes=+1-5", 1000, Kind::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRange r = tavol_backend::ChooseRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header.substr(0, 60);
    if (c.kind == Kind::kPart) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.length, c.length) << c.header;
    }
  }
}

// The same over HTTP on the 1000-byte test blob: the bytes, the status and Content-Range, never a body
// larger than the file.
TEST_F(Http, RangesOverHttp) {
  StartWith(nullptr);
  if (!Ready()) return;
  const Answer whole = Get("/content/media/blob.bin");
  ASSERT_EQ(whole.body.size(), 1000u);
  std::string overlapping = "bytes=";
  for (int i = 0; i < 700; ++i) overlapping += (i ? "," : "") + std::string("0-999");
  struct Case {
    std::string range;
    int status;
    std::size_t first, length;
    std::string contentRange;  // "" = none
  };
  const std::vector<Case> cases = {
      {"bytes=10-19", 206, 10, 10, "bytes 10-19/1000"},
      {"bytes=-10", 206, 990, 10, "bytes 990-999/1000"},
      {"bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
      {"bytes=0-9,20-29", 200, 0, 1000, ""},
      {overlapping, 200, 0, 1000, ""},
      {"bytes=1000-", 416, 0, 0, "bytes */1000"},
      {"bytes=x-y", 200, 0, 1000, ""},
  };
  for (const Case& c : cases) {
    const Answer a = GetWith("/content/media/blob.bin", {{"Range", c.range}});
    const std::string name = c.range.substr(0, 40);
    EXPECT_EQ(a.status, c.status) << name;
    EXPECT_LE(a.body.size(), 1000u) << name;
    if (c.status != 416) {
      EXPECT_EQ(a.body, whole.body.substr(c.first, c.length)) << name;
    }
    const auto it = a.headers.find("Content-Range");
    if (c.contentRange.empty()) {
      EXPECT_EQ(it, a.headers.end()) << name;
    } else {
      ASSERT_NE(it, a.headers.end()) << name;
      EXPECT_EQ(it->second, c.contentRange) << name;
    }
  }
  // HEAD: the head of the GET, no body.
  RawConnection raw(port);
  raw.Send("HEAD /content/media/blob.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n");
  const std::string head = raw.ReadAnswer(milliseconds(3000), true);
  EXPECT_EQ(StatusOf(head), 206);
  EXPECT_NE(RawConnection::Lower(head).find("content-length: 10\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
  raw.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");  // nothing of a body came between the two
  EXPECT_EQ(StatusOf(raw.ReadAnswer()), 200);
}

// A client that stops reading a large answer is cut off once a write makes no progress for the write
// time-out; a slow reader that keeps reading gets the whole file.
TEST_F(Http, AReaderThatStopsIsCutOff) {
  StartWith([](tavol_backend::HttpSettings& h) { h.writeTimeout = milliseconds(300); });
  if (!Ready()) return;
  const std::size_t size = 32u << 20;  // far more than the two sockets' buffers hold
  {
    std::ofstream big(dir / "catalogue" / "media" / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (std::size_t i = 0; i < size; i += block.size()) big << block;
  }
  RawConnection stalled(port);
  const int window = 256 * 1024;
  ::setsockopt(stalled.fd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
  ASSERT_TRUE(stalled.Send("GET /content/media/big.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(milliseconds(1200));  // not reading, for four write time-outs
  std::size_t received = 0;
  bool ended = false;
  while (true) {
    pollfd p{stalled.fd(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::recv(stalled.fd(), buffer, sizeof(buffer), 0);
    if (n <= 0) {
      ended = true;
      break;
    }
    received += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(ended) << "the server kept the connection";
  EXPECT_LT(received, size);
  // Read at once, the file comes whole.
  const Answer whole = Get("/content/media/big.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body.size(), size);
  Stop();
  EXPECT_NE(log.str().find("answer not delivered"), std::string::npos);
}

// Registrations and logins hash passwords on their own small pool: a burst of them leaves the probe and the
// game's reads prompt, and beyond the lane's queue they are answered "busy" (CODE -12) at once.
TEST_F(Http, PasswordWorkHasALaneOfItsOwn) {
  struct Case {
    const char* name;
    std::size_t queue;
    int burst;
    bool someBusy;
  };
  const std::vector<Case> cases = {
      {"the queue takes the burst", 64, 16, false},
      {"an overfull queue", 4, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith([&c](tavol_backend::HttpSettings& h) {
      h.hashThreads = 2;
      h.hashQueue = c.queue;
      h.threads = 2;
    });
    if (!Ready()) return;
    const std::string student = FirstPlayer(Register(std::string("conocida@") + c.name[0] + ".org"));
    ASSERT_FALSE(student.empty());
    std::vector<std::future<Answer>> burst;
    for (int i = 0; i < c.burst; ++i) {
      burst.push_back(std::async(std::launch::async, [this, i, &c] {
        return Register("r" + std::to_string(i) + "@" + c.name[0] + ".org");
      }));
    }
    // While the lane is busy: the probe and a read of a known student.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      times.push_back(ProbeSeconds(port));
      const auto start = Clock::now();
      const Answer all = Get("/fenda/getAllData/" + student + "/proj-1");
      EXPECT_EQ(all.json["userData"]["studentId"], student);
      times.push_back(SecondsSince(start));
    }
    int ok = 0, busy = 0;
    for (auto& f : burst) {
      const Answer a = f.get();
      EXPECT_EQ(a.status, 200);
      if (a.Code() == 1) ++ok;
      if (a.Code() == -12) {
        ++busy;
        EXPECT_EQ(a.Message(), "el servidor esta ocupado, intentalo mas tarde");
      }
    }
    EXPECT_EQ(ok + busy, c.burst);
    EXPECT_GE(ok, 2);
    if (c.someBusy) {
      EXPECT_GT(busy, 0);
      EXPECT_LE(ok, c.burst - 1);
    } else {
      EXPECT_EQ(busy, 0);
    }
    for (const double t : times) EXPECT_LT(t, 0.5);
    Stop();
  }
}

// Thousands of idle connections at once cost no thread: a new client is still served; the cap closes the
// connections beyond it at once.
TEST_F(Http, ThousandsOfOpenConnectionsAndTheCap) {
  RaiseDescriptorLimit();
  StartWith([](tavol_backend::HttpSettings& h) {
    h.idleTimeout = milliseconds(20000);
    h.idleTimeoutUnderPressure = milliseconds(20000);
    h.maxConnections = 3100;
    h.threads = 2;
  });
  if (!Ready()) return;
  std::vector<RawConnection> open;
  for (int i = 0; i < 3000; ++i) {
    open.emplace_back(port);
    ASSERT_TRUE(open.back().ok()) << i;
  }
  const auto start = Clock::now();
  while (server->OpenConnections() < 3000 && SecondsSince(start) < 10) std::this_thread::yield();
  EXPECT_EQ(server->OpenConnections(), 3000u);
  EXPECT_LT(ProbeSeconds(port), 3.0);  // served (on a loaded machine too)
  // Up to the cap, then one more: closed without an answer.
  for (int i = 0; i < 100; ++i) open.emplace_back(port);
  while (server->OpenConnections() < 3100 && SecondsSince(start) < 10) std::this_thread::yield();
  RawConnection beyond(port);
  ASSERT_TRUE(beyond.ok());
  beyond.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(beyond.WaitClosed(milliseconds(2000)).has_value());
  open.clear();
  EXPECT_LT(ProbeSeconds(port), 3.0);  // served (on a loaded machine too)
}

// Out of descriptors, accepting fails while connections wait in the backlog: the server backs off instead
// of spinning on the error, says so once in its log, and serves again as soon as descriptors are free.
TEST_F(Http, OutOfDescriptorsTheAcceptLoopBacksOff) {
  StartWith([](tavol_backend::HttpSettings& h) { h.threads = 2; });
  if (!Ready()) return;
  EXPECT_LT(ProbeSeconds(port),
            1.0);  // (and the sanitizers' checks of the log stream are made with descriptors)
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highest + 40);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Client sockets until none is left: the last connections wait in the backlog, unaccepted.
  std::vector<RawConnection> clients;
  while (clients.size() < 200) {
    RawConnection c(port);
    if (!c.ok()) break;
    clients.push_back(std::move(c));
  }
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  std::this_thread::sleep_for(milliseconds(500));  // the state under test lasts this long
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const auto cpu = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double wall = SecondsSince(start);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_LT(cpu(after) - cpu(before), 0.4 * wall) << "the accept loop spins";
  clients.clear();
  EXPECT_LT(ProbeSeconds(port), 1.0);
  Stop();
  EXPECT_NE(log.str().find("\"event\":\"accept\""), std::string::npos);
}

// Stop: idle connections are closed at once, a request being received is still answered (and told the
// connection closes), Run returns; Stop before Run makes Run return at once.
TEST_F(Http, StopIsGraceful) {
  StartWith([](tavol_backend::HttpSettings& h) { h.idleTimeout = milliseconds(20000); });
  if (!Ready()) return;
  RawConnection idle(port);
  RawConnection busy(port);
  ASSERT_TRUE(busy.Send("GET / HTTP/1.1\r\nHost: x\r\n"));
  // The server has both (the busy one has started its request).
  const auto start = Clock::now();
  while (server->OpenConnections() < 2 && SecondsSince(start) < 5) std::this_thread::yield();
  std::this_thread::sleep_for(milliseconds(50));  // the partial head reaches the server
  server->Stop();
  EXPECT_TRUE(idle.WaitClosed(milliseconds(1000)).has_value());
  ASSERT_TRUE(busy.Send("\r\n"));
  const std::string answer = busy.ReadAnswer();
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_NE(RawConnection::Lower(answer).find("connection: close"), std::string::npos);
  thread.join();  // Run returned
  EXPECT_FALSE(RawConnection(port).ok());

  tavol_backend::HttpSettings settings;
  settings.port = 0;
  std::ostringstream quiet;
  tavol_backend::HttpServer early(*api, *portal, settings, quiet);
  std::string error;
  ASSERT_TRUE(early.Bind(error)) << error;
  early.Stop();
  EXPECT_TRUE(early.Run());
}

// Behind a trusted proxy, the client is the right-most untrusted address of every X-Forwarded-For line
// (a proxy adds its own line after one the client wrote).
TEST_F(Http, ForwardedForLinesAreReadTogether) {
  StartWith([](tavol_backend::HttpSettings& h) { h.trustedProxies = {"127.0.0.1"}; });
  if (!Ready()) return;
  RawConnection raw(port);
  raw.Send("GET / HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.9.9.9\r\nX-Forwarded-For: 10.1.2.3\r\n\r\n");
  EXPECT_EQ(StatusOf(raw.ReadAnswer()), 200);
  Stop();
  EXPECT_NE(log.str().find("\"addr\":\"10.1.2.3\""), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("10.9.9.9"), std::string::npos);
}

}  // namespace

namespace {

// The HTTP options: listed in the help, and a bad value is refused with the option's name.
TEST(HttpOptions, HelpListsThemAndBadValuesAreRefused) {
  auto run = [](std::vector<std::string> args, std::string& out, std::string& err) {
    args.insert(args.begin(), "tavol-server");
    std::ostringstream o, e;
    std::istringstream in;
    const int status = tavol_backend::ServerMain(args, o, e, in);
    out = o.str();
    err = e.str();
    return status;
  };
  std::string out, err;
  ASSERT_EQ(run({"--help"}, out, err), 0);
  for (const char* option : {"--threads", "--hash-threads", "--max-connections", "--header-timeout",
                             "--body-timeout", "--idle-timeout"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"--header-timeout", "abc"}, "--header-timeout"},
      {{"--header-timeout", "0"}, "--header-timeout"},
      {{"--body-timeout", "-1"}, "--body-timeout"},
      {{"--idle-timeout", "5s"}, "--idle-timeout"},
      {{"--hash-threads", "0"}, "--hash-threads"},
      {{"--max-connections", "0"}, "--max-connections"},
      {{"--threads", "0"}, "--threads"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args, out, err), 2) << c.args[0] << " " << c.args[1];
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
  // Fractions of a second are accepted (with --help, nothing is served).
  EXPECT_EQ(
      run({"--header-timeout", "0.2", "--body-timeout", "0.5", "--idle-timeout", "0.25", "--help"}, out, err),
      0);
}

}  // namespace
