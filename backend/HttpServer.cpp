/*
 * Serves the API, the web pages and static content over HTTP, with coroutines for the network and
 * thread pools for the handlers. Accept gives a connection it admits a strand and a Serve
 * coroutine; there a request passes through ServeOne, Dispatch and OnPool to Handle and Route on a
 * pool thread, and the Reply comes back to the strand for Send to write and log. Bind has to
 * succeed before Run does anything, and Run returns once Stop has let the requests under way
 * finish. The connection table and the log have a mutex each; the open and password counters are
 * atomic.
 */
#include "backend/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "backend/Dates.h"
#include "backend/Form.h"
#include "backend/Pages.h"

namespace tavol_backend {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// Makes an awaited operation return its error code in a tuple with the result instead of throwing,
// so a time-out or a reset is an ordinary branch at the call.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// The path as logged: the API's parameters (student ids and codes) and every query are left out.
std::string LoggedPath(const std::string& path) {
  std::string p = path.substr(0, path.find('?'));
  // Both prefixes are 7 characters long, so the search for the next "/" starts right after them:
  // "/users/login/123" is logged as "/users/login/...", and a path without a further "/" stays
  // whole.
  if (p.rfind("/fenda/", 0) == 0 || p.rfind("/users/", 0) == 0) {
    const auto second = p.find('/', 7);
    if (second != std::string::npos) p = p.substr(0, second) + "/...";
  }
  if (p.size() > 200) p = p.substr(0, 200) + "...";
  return p;
}

// The server's clock as an HTTP date ("Mon, 04 Jan 2027 14:30:00 GMT"): the game stamps its changes in
// the server's time with it, whatever its own clock says.
std::string HttpDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return std::string(text, n);
}

const char* ContentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ogg") return "audio/ogg";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// The value of one cookie in a Cookie header, or empty.
std::string CookieValue(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
    const std::size_t end = std::min(header.find(';', pos), header.size());
    const std::string pair = header.substr(pos, end - pos);
    // Comparing with the "=" included keeps a cookie whose name merely starts with `name` from
    // matching; the first match wins.
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    pos = end;
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lenient percent-decoding: a "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape is taken only when both digits lie inside the text, so "50%" and "%zz" come out
    // unchanged.
    if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One parameter of the target's query, decoded; empty when absent.
// The query string's parameters, the first value of each.
std::map<std::string, std::string> QueryParams(const std::string& target) {
  std::map<std::string, std::string> params;
  const auto q = target.find('?');
  if (q == std::string::npos) return params;
  std::string_view query(target);
  query.remove_prefix(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    params.emplace(PercentDecode(pair.substr(0, eq), true),
                   eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return params;
}

// A form that failed to parse and a field that was not sent both read as empty text, so callers
// cannot tell the two apart.
std::string Field(const std::optional<Form>& form, const char* name) {
  if (!form) return {};
  const auto it = form->fields.find(name);
  return it == form->fields.end() ? std::string() : it->second;
}

// A filter on length and characters, not a parse: hexadecimal digits, dots and colons pass, while
// words such as "unknown" and bracketed addresses do not.
bool PlausibleAddress(const std::string& text) {
  if (text.empty() || text.size() > 45) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
  });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; saturates at the largest value instead of overflowing.
std::optional<std::uint64_t> ParseDecimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against the maximum without computing it. Once saturated, the value
    // stays there, since the maximum exceeds this bound for any digit, yet later characters are
    // still checked.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      value = std::numeric_limits<std::uint64_t>::max();
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

// A body read from a part of an open file while it is written: never more than one buffer of it in memory.
struct FilePartBody {
  // Offset and length must lie within the file: length becomes the Content-Length, and the writer
  // reports an error if the file ends early.
  struct value_type {
    beast::file file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  // Beast calls this from prepare_payload to set Content-Length, so it is the length of the part
  // and not of the file.
  static std::uint64_t size(const value_type& v) { return v.length; }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& body) : body_(body), remain_(body.length) {}
    void init(beast::error_code& ec) { body_.file.seek(body_.offset, ec); }
    // Hands out the next piece and whether more follows: 40000 bytes go as 16384, 16384 and 7232.
    // The returned buffer points into buffer_, so a piece is valid until the next call.
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      const std::size_t amount = static_cast<std::size_t>(std::min<std::uint64_t>(remain_, sizeof(buffer_)));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      const std::size_t read = body_.file.read(buffer_, amount, ec);
      if (ec) return boost::none;
      if (read == 0) {
        ec = http::error::short_read;  // the file shrank while it was being sent
        return boost::none;
      }
      remain_ -= read;
      return std::make_pair(const_buffers_type(buffer_, read), remain_ > 0);
    }

   private:
    value_type& body_;
    std::uint64_t remain_;
    char buffer_[16 * 1024];
  };
};

// An answer, made on a pool thread, written by the I/O side.
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<FilePartBody::value_type> file;  // the body comes from a file instead
  bool close = false;                            // close the connection after it
  int code = 0;                                  // the answer's CODE, for the log line
  std::string note;                              // for the log line

  // Appends without replacing, so setting the same name twice sends two lines; Handle therefore
  // has to start from a fresh Reply after an exception.
  void Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

void SetJson(Reply& r, const ApiAnswer& answer) {
  r.status = answer.status;
  // dump throws on text that is not UTF-8; on a pool thread Handle turns that into a 500.
  r.body = answer.body.dump();
  r.Header("Content-Type", "application/json; charset=utf-8");
  r.Header("Cache-Control", "no-store");
  r.code = answer.Code();
  r.note = answer.note;
}

// The policy lets a page use inline styles and post forms to this server: a script, an image or an
// outside style sheet added to a page would not load until the policy names it. no-referrer
// matters because a reset link carries its secret in the query.
void SetPage(Reply& r, int status, const std::string& html, const std::string& contentType = {}) {
  r.status = status;
  r.body = html;
  r.Header("Content-Type", contentType.empty() ? "text/html; charset=utf-8" : contentType);
  r.Header("Cache-Control", "no-store");
  r.Header("Content-Security-Policy",
           "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  r.Header("Referrer-Policy", "no-referrer");
  r.Header("X-Content-Type-Options", "nosniff");
}

// An answer of the transport itself (a refusal before any handler ran) still carries CODE/MESSAGE.
Reply TransportRefusal(int status) {
  std::string message = "peticion no valida";
  if (status == 413) message = "la peticion es demasiado grande";
  if (status == 431) message = "la cabecera de la peticion es demasiado grande";
  if (status == 404) message = "ruta desconocida";
  Reply r;
  SetJson(r, Failure(Codes::kBadRequest, message, status));
  return r;
}

// A request as the handlers see it.
struct Incoming {
  // OnPool hands the whole Incoming to the pool by reference, so it has to stay in the awaiting
  // coroutine's frame until the answer is back.
  http::request<http::string_body> message;
  std::string method;  // as received ("HEAD" included)
  std::string target;  // as received, still percent-encoded
  std::string path;    // decoded, without the query
  std::string client;  // see ClientAddress

  std::string HeaderValue(http::field f) const { return std::string(message[f]); }
  std::string HeaderValue(const char* name) const { return std::string(message[name]); }
};

}  // namespace

// Walks X-Forwarded-For from the right, the end the nearest proxy wrote, skips listed proxies and
// returns the first other address. With P and Q listed, peer P and the header "A, B, Q" give B; A
// is not looked at. An entry that is no plausible address, or a header with nothing but listed
// proxies, gives the peer.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  auto trusted = [&](const std::string& address) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
  };
  // A peer that is not a listed proxy has its header ignored, since a client can write that header
  // itself.
  if (!trusted(peer)) return peer;
  std::size_t end = forwardedFor.size();
  while (end > 0) {
    const std::size_t comma = forwardedFor.rfind(',', end - 1);
    const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
    std::string entry = forwardedFor.substr(begin, end - begin);
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    if (!PlausibleAddress(entry)) return peer;
    if (!trusted(entry)) return entry;
    if (comma == std::string::npos) break;
    end = comma;
  }
  return peer;
}

// Returns the whole file for a header it cannot use, a part for one usable range, and
// unsatisfiable for a range that selects no byte. With size 1000, "bytes=100-" gives first 100 and
// length 900, and "bytes=-200" gives first 800 and length 200.
ByteRange ChooseRange(std::string_view header, std::uint64_t size) {
  ByteRange whole;
  header = Trim(header);
  if (header.size() < 6) return whole;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != "bytes"[i]) return whole;
  }
  if (header[5] != '=') return whole;
  header.remove_prefix(6);
  std::optional<std::string_view> only;
  while (true) {
    const auto comma = header.find(',');
    const std::string_view spec = Trim(header.substr(0, comma));
    if (!spec.empty()) {
      if (only) return whole;  // several ranges: the whole file
      only = spec;
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  if (!only) return whole;
  const auto dash = only->find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view left = Trim(only->substr(0, dash));
  const std::string_view right = Trim(only->substr(dash + 1));
  ByteRange r;
  r.kind = ByteRange::Kind::kPart;
  if (left.empty()) {  // the last n bytes
    const auto n = ParseDecimal(right);
    if (!n) return whole;
    if (*n == 0 || size == 0) return ByteRange{ByteRange::Kind::kUnsatisfiable, 0, 0};
    // A suffix longer than the file is cut to the file's size, so the subtraction below cannot go
    // under zero.
    r.length = std::min(*n, size);
    r.first = size - r.length;
    return r;
  }
  const auto first = ParseDecimal(left);
  if (!first) return whole;
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!right.empty()) {
    const auto parsed = ParseDecimal(right);
    // An end before the start, as in "bytes=9-2", makes the header invalid, and it is ignored
    // rather than refused.
    if (!parsed || *parsed < *first) return whole;
    last = *parsed;
  }
  // Past this test size is at least 1, so size - 1 below cannot wrap.
  if (*first >= size) return ByteRange{ByteRange::Kind::kUnsatisfiable, 0, 0};
  last = std::min(last, size - 1);
  r.first = *first;
  r.length = last - *first + 1;
  return r;
}

struct HttpServer::Impl {
  // Members are initialised in their order of declaration: settings_ has to come before the pools,
  // which read it because `settings` has been moved from, and io_ before the strand, acceptor and
  // timers built on it.
  Impl(Api& api, WebPortal& portal, HttpSettings settings, std::ostream& log, std::atomic<bool>& stopping)
      : api_(api),
        portal_(portal),
        settings_(std::move(settings)),
        log_(log),
        stopping_(stopping),
        workers_(static_cast<std::size_t>(PoolSize(settings_.threads))),
        hashers_(static_cast<std::size_t>(std::max(1, settings_.hashThreads))),
        acceptStrand_(asio::make_strand(io_)),
        acceptor_(acceptStrand_),
        backoff_(acceptStrand_),
        sweep_(acceptStrand_) {}

  // Joining here, while io_ still exists, matters because a finishing handler posts its answer to
  // a strand of io_.
  ~Impl() {
    // The handlers still queued hold no connection: the connections are gone with the I/O context.
    workers_.join();
    hashers_.join();
  }

  static int PoolSize(int requested) {
    if (requested > 0) return requested;
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  }
  int IoThreads() const {
    if (settings_.ioThreads > 0) return settings_.ioThreads;
    return std::thread::hardware_concurrency() > 4 ? 2 : 1;
  }

  // One connection: its socket, and whether it waits for a next request (Stop closes those).
  struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    std::string peer;
    bool idle = false;  // touched on the connection's strand only, like idleSince
    Clock::time_point idleSince;
    std::uint64_t id = 0;
  };

  // Opens the listening socket on the first address the host resolves to. With port 0 the system
  // picks one, and `port` receives the actual number. On failure `error` is set and the acceptor
  // is left closed, so Run stays without effect.
  bool Bind(std::string& error, int& port) {
    const std::string where =
        settings_.port == 0 ? settings_.host : settings_.host + ":" + std::to_string(settings_.port);
    beast::error_code ec;
    tcp::resolver resolver(io_);
    const auto found = resolver.resolve(settings_.host, std::to_string(settings_.port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
      error = "no se puede escuchar en " + where;
      return false;
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while connections of the previous run still linger in
    // TIME_WAIT. Each step is skipped once one has failed, so ec keeps the first error.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor_.close(ignored);
      error = "no se puede escuchar en " + where;
      return false;
    }
    port = acceptor_.local_endpoint(ec).port();
    bound_ = true;
    return true;
  }

  // Blocks the calling thread, which serves as one of the I/O threads; the loop starts at 1 for
  // that reason. Both coroutines share acceptStrand_ with Stop's handler, so the acceptor and the
  // timers are never used by two threads at once. io_.run returns when Accept, Sweep and the
  // connections have ended.
  void Run() {
    if (!bound_) return;
    asio::co_spawn(acceptStrand_, Accept(), asio::detached);
    asio::co_spawn(acceptStrand_, Sweep(), asio::detached);
    std::vector<std::thread> more;
    for (int i = 1; i < IoThreads(); ++i) more.emplace_back([this] { io_.run(); });
    io_.run();
    for (auto& t : more) t.join();
  }

  // May be called from another thread, as the work is posted to acceptStrand_. A connection
  // waiting for a request is cancelled; a busy one finishes its answer and closes when it next
  // looks at stopping_.
  void Stop() {
    asio::post(acceptStrand_, [this] {
      beast::error_code ignored;
      acceptor_.close(ignored);
      backoff_.cancel();
      sweep_.cancel();
      std::lock_guard lock(connectionsMutex_);
      for (auto& [id, weak] : connections_) {
        if (auto c = weak.lock()) {
          // idle belongs to the connection's strand, so the test runs there; the shared pointer
          // keeps the connection alive until then.
          asio::post(c->stream.get_executor(), [c] {
            if (c->idle) c->stream.cancel();
          });
        }
      }
    });
  }

  std::size_t Open() const { return open_.load(); }

  asio::awaitable<void> Accept() {
    auto lastComplaint = Clock::now() - std::chrono::hours(1);
    while (!stopping_) {
      auto [ec, socket] = co_await acceptor_.async_accept(asio::make_strand(io_), kNoThrow);
      if (stopping_) break;
      if (ec) {
        if (ec == asio::error::operation_aborted && !acceptor_.is_open()) break;
        // Out of descriptors or memory: wait a little instead of spinning on the same error.
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory) {
          if (Clock::now() - lastComplaint > std::chrono::seconds(10)) {
            lastComplaint = Clock::now();
            WriteLog({{"time", Dates::Now()}, {"event", "accept"}, {"error", ec.message()}});
          }
          backoff_.expires_after(std::chrono::milliseconds(50));
          co_await backoff_.async_wait(kNoThrow);
        }
        continue;
      }
      // Over the cap the socket is accepted and closed at once, so the client gets a quick end
      // instead of waiting in the backlog.
      if (open_.load() >= settings_.maxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
        continue;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto c = std::make_shared<Connection>(std::move(socket));
      const auto remote = c->stream.socket().remote_endpoint(ignored);
      c->peer = remote.address().to_string();
      ++open_;
      {
        std::lock_guard lock(connectionsMutex_);
        c->id = ++lastId_;
        connections_.emplace(c->id, c);
      }
      // Fetched in a statement of its own: as arguments of one call, get_executor and the move of
      // c could run in either order.
      auto executor = c->stream.get_executor();
      asio::co_spawn(executor, Serve(std::move(c)), asio::detached);
    }
  }

  // Under pressure (more than half of the cap open), connections already waiting for a next request get
  // the short idle time-out too.
  asio::awaitable<void> Sweep() {
    // Looks four times per time-out: with 2 s it wakes every 500 ms, so under pressure an idle
    // connection is cut after 2 to about 2.5 s. The 20 ms floor keeps a tiny setting from
    // spinning.
    const auto every = std::max(std::chrono::milliseconds(20), settings_.idleTimeoutUnderPressure / 4);
    while (!stopping_) {
      sweep_.expires_after(every);
      co_await sweep_.async_wait(kNoThrow);
      if (stopping_ || !UnderPressure()) continue;
      const auto limit = settings_.idleTimeoutUnderPressure;
      std::lock_guard lock(connectionsMutex_);
      for (auto& [id, weak] : connections_) {
        if (auto c = weak.lock()) {
          asio::post(c->stream.get_executor(), [c, limit] {
            if (c->idle && Clock::now() - c->idleSince >= limit) c->stream.cancel();
          });
        }
      }
    }
  }

  // With a cap of 100 this holds from the 51st open connection on.
  bool UnderPressure() const { return open_.load() > settings_.maxConnections / 2; }

  // The connection's requests, one after the other, until it closes, breaks a deadline or the server
  // stops.
  asio::awaitable<void> Serve(std::shared_ptr<Connection> c) {
    // Exceptions end here so that the clean-up below is reached; without it open_ would stay too
    // high and the cap would fill with connections that are gone.
    try {
      co_await ServeRequests(*c);
    } catch (const std::exception& e) {
      WriteLog({{"time", Dates::Now()}, {"event", "connection"}, {"error", e.what()}});
    }
    beast::error_code ignored;
    c->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    c->stream.close();
    {
      std::lock_guard lock(connectionsMutex_);
      connections_.erase(c->id);
    }
    --open_;
  }

  asio::awaitable<void> ServeRequests(Connection& c) {
    beast::flat_buffer buffer;
    while (true) {
      if (buffer.size() == 0) {
        // Between requests the connection holds no more than a small buffer (and this small frame: the
        // request's parser and answer live in ServeOne's, only while a request is under way).
        if (buffer.capacity() > 4096) buffer.shrink_to_fit();
        // Marked idle before looking at stopping_. Stop sets the flag first and posts its cancel
        // afterwards, and nothing here yields the strand before the read is started, so a stop is
        // caught either by the test or by the cancel.
        c.idle = true;
        c.idleSince = Clock::now();
        if (stopping_) co_return;
        c.stream.expires_after(UnderPressure() ? settings_.idleTimeoutUnderPressure : settings_.idleTimeout);
        auto [ec, n] = co_await c.stream.async_read_some(buffer.prepare(512), kNoThrow);
        c.idle = false;
        // Time-out, cancel or a client that closed: between requests there is nobody to answer.
        if (ec) co_return;
        buffer.commit(n);
      }
      if (!co_await ServeOne(c, buffer)) co_return;
    }
  }

  // One request, from its first byte (in `buffer`) to its answer; whether the connection stays open.
  asio::awaitable<bool> ServeOne(Connection& c, beast::flat_buffer& buffer) {
    const auto firstByte = Clock::now();
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(settings_.maxHeaderBytes));
    parser.body_limit(settings_.maxBodyBytes);
    // Both this deadline and the body's count from the first byte, not from the last one received,
    // so a client sending slowly cannot stretch them.
    c.stream.expires_at(firstByte + settings_.headerTimeout);
    {
      auto [ec, n] = co_await http::async_read_header(c.stream, buffer, parser, kNoThrow);
      if (ec) {
        co_await Refuse(c, ec, parser, firstByte);
        co_return false;
      }
    }
    // A client that sent "Expect: 100-continue" may hold its body back until told to go on. The
    // reply is skipped when the message is already complete.
    if (beast::iequals(parser.get()[http::field::expect], "100-continue") && !parser.is_done()) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      c.stream.expires_after(settings_.writeTimeout);
      auto [ec, n] = co_await asio::async_write(c.stream, asio::buffer(kContinue), kNoThrow);
      if (ec) co_return false;
    }
    c.stream.expires_at(firstByte + settings_.bodyTimeout);
    {
      auto [ec, n] = co_await http::async_read(c.stream, buffer, parser, kNoThrow);
      if (ec) {
        co_await Refuse(c, ec, parser, firstByte);
        co_return false;
      }
    }
    // The handler may take longer than the network deadlines; Send sets its own.
    c.stream.expires_never();
    const auto started = Clock::now();
    Incoming in;
    in.message = parser.release();
    in.method = std::string(in.message.method_string());
    in.target = std::string(in.message.target());
    in.path = PercentDecode(std::string_view(in.target).substr(0, in.target.find('?')), false);
    in.client = Client(c.peer, in.message);
    const bool keepAlive = in.message.keep_alive();

    Reply reply = co_await Dispatch(in);
    // Decided after the handler has run, so a stop that came meanwhile closes this connection as
    // well.
    const bool close = reply.close || !keepAlive || stopping_;
    const int status =
        co_await Send(c, std::move(reply), in.method == "HEAD", close, in.message.version(), in, started);
    co_return status >= 0 && !close;
  }

  // A request that could not be read: answered when the client can still read an answer, then closed.
  asio::awaitable<void> Refuse(Connection& c, beast::error_code ec,
                               http::request_parser<http::string_body>& parser, Clock::time_point firstByte) {
    int status = 0;
    if (ec == http::error::header_limit) {
      status = 431;
    } else if (ec == http::error::body_limit) {
      status = 413;
    } else if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
               ec != http::error::end_of_stream && ec != http::error::partial_message &&
               ec != http::error::need_more) {
      status = 400;  // a malformed request
    }
    if (status == 0) co_return;  // deadline, reset, end of stream: nothing more to say
    Incoming in;
    // The parser's message is used once the header is complete; before that the log shows "-" and
    // the peer's address.
    in.method = parser.is_header_done() ? std::string(parser.get().method_string()) : "-";
    in.target = parser.is_header_done() ? std::string(parser.get().target()) : "-";
    in.path = PercentDecode(std::string_view(in.target).substr(0, in.target.find('?')), false);
    in.client = parser.is_header_done() ? Client(c.peer, parser.get()) : c.peer;
    Reply r = TransportRefusal(status);
    const int sent = co_await Send(c, std::move(r), in.method == "HEAD", true, 11, in, firstByte);
    if (sent < 0) co_return;
    // The client may still be sending the body it was refused: read and drop a little of it, so that the
    // close does not reset the connection before the client has read the answer.
    beast::error_code ignored;
    c.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    c.stream.expires_after(std::chrono::seconds(1));
    std::size_t dropped = 0;
    std::vector<char> sink(16 * 1024);
    // Two bounds: the deadline above is set once and covers the whole loop, and with a body limit
    // of 1 MiB about 5 MiB are dropped at most.
    while (dropped < 4 * settings_.maxBodyBytes + (1 << 20)) {
      auto [e, n] = co_await c.stream.async_read_some(asio::buffer(sink), kNoThrow);
      if (e) break;
      dropped += n;
    }
  }

  std::string Client(const std::string& peer, const http::request<http::string_body>& m) const {
    if (settings_.trustedProxies.empty()) return peer;
    // Every X-Forwarded-For line, in order: a proxy adds its own line after the client's.
    std::string forwarded;
    const auto lines = m.equal_range("X-Forwarded-For");
    for (auto it = lines.first; it != lines.second; ++it) {
      if (!forwarded.empty()) forwarded += ',';
      forwarded += std::string(it->value());
    }
    return ClientAddress(peer, forwarded, settings_.trustedProxies);
  }

  // Splits paths the way Route does, "/web/" to the portal and the rest to the API without its
  // leading "/". If the two drift apart, a password hash may run on the ordinary pool and hold up
  // other requests.
  static bool UsesPasswordHash(const Incoming& in) {
    if (in.path.empty() || in.path[0] != '/') return false;
    if (in.path.rfind("/web/", 0) == 0) return WebPortal::UsesPasswordHash(in.method, in.path);
    return Api::UsesPasswordHash(in.method, in.path.substr(1));
  }

  // Runs the request's handler on a pool and comes back to the connection's strand with the answer. The
  // way back is posted to the strand straight from the pool thread, never queued behind the pool's other
  // work (a burst of password hashes would otherwise hold the answers of the finished ones).
  asio::awaitable<Reply> OnPool(asio::thread_pool& pool, const Incoming& in) {
    // `in` is captured by reference: the coroutine awaiting this keeps it alive and stays
    // suspended until the answer arrives.
    return asio::async_initiate<decltype(asio::use_awaitable), void(Reply)>(
        [this, &pool, &in](auto handler) {
          // Counts as work for io_, so io_.run does not return while the request exists on a pool
          // thread alone.
          auto back = asio::make_work_guard(asio::get_associated_executor(handler));
          asio::post(pool, [this, &in, handler = std::move(handler), back = std::move(back)]() mutable {
            Reply reply = Handle(in);
            auto executor = back.get_executor();
            asio::post(executor, [handler = std::move(handler), reply = std::move(reply)]() mutable {
              std::move(handler)(std::move(reply));
            });
          });
        },
        asio::use_awaitable);
  }

  asio::awaitable<Reply> Dispatch(const Incoming& in) {
    if (!UsesPasswordHash(in)) co_return co_await OnPool(workers_, in);
    // Running plus waiting: with 2 threads and a queue of 8, 10 are admitted, and the 11th finds
    // hashWaiting_ at 10 and is refused.
    const std::size_t admitted =
        static_cast<std::size_t>(std::max(1, settings_.hashThreads)) + settings_.hashQueue;
    // Adds first and tests the previous value, so two requests arriving together cannot both take
    // the last place; a refused one gives its place back.
    if (hashWaiting_.fetch_add(1) >= admitted) {
      --hashWaiting_;
      Reply busy;
      SetJson(busy, Failure(Codes::kServerError, "el servidor esta ocupado, intentalo mas tarde"));
      busy.note = "password lane full";
      co_return busy;
    }
    Reply r = co_await OnPool(hashers_, in);
    --hashWaiting_;
    co_return r;
  }

  // Writes the answer; its status, or -1 when the connection broke.
  asio::awaitable<int> Send(Connection& c, Reply reply, bool headOnly, bool close, unsigned version,
                            const Incoming& in, Clock::time_point started) {
    const int status = reply.status;
    beast::error_code ec;
    if (reply.file) {
      http::response<FilePartBody> res;
      res.version(version);
      res.result(static_cast<unsigned>(status));
      for (auto& [name, value] : reply.headers) res.insert(name, value);
      res.set(http::field::date, HttpDateNow());
      res.body() = std::move(*reply.file);
      res.keep_alive(!close);
      // Sets Content-Length from the body's size; a HEAD answer announces it as well, though Write
      // then sends the header alone.
      res.prepare_payload();
      ec = co_await Write(c, res, headOnly);
    } else {
      http::response<http::string_body> res;
      res.version(version);
      res.result(static_cast<unsigned>(status));
      for (auto& [name, value] : reply.headers) res.insert(name, value);
      res.set(http::field::date, HttpDateNow());
      res.body() = std::move(reply.body);
      res.keep_alive(!close);
      res.prepare_payload();
      ec = co_await Write(c, res, headOnly);
    }
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    nlohmann::json line = {{"time", Dates::Now()}, {"addr", in.client},
                           {"method", in.method},  {"path", LoggedPath(in.path)},
                           {"status", status},     {"ms", std::round(ms * 100) / 100}};
    if (reply.code != 0) line["code"] = reply.code;
    if (!reply.note.empty()) line["note"] = reply.note;
    if (ec) line["error"] = "answer not delivered: " + ec.message();
    WriteLog(line);
    co_return ec ? -1 : status;
  }

  template <class Body>
  asio::awaitable<beast::error_code> Write(Connection& c, http::response<Body>& res, bool headOnly) {
    http::response_serializer<Body> serializer(res);
    if (headOnly) {
      c.stream.expires_after(settings_.writeTimeout);
      auto [ec, n] = co_await http::async_write_header(c.stream, serializer, kNoThrow);
      co_return ec;
    }
    while (!serializer.is_done()) {
      // A deadline per write: a slow reader of a large file is fine as long as it reads.
      c.stream.expires_after(settings_.writeTimeout);
      auto [ec, n] = co_await http::async_write_some(c.stream, serializer, kNoThrow);
      if (ec) co_return ec;
    }
    c.stream.expires_never();
    co_return beast::error_code{};
  }

  void WriteLog(const nlohmann::json& line) {
    // Paths are decoded leniently and cut by bytes, so they may hold broken UTF-8; the replace
    // handler substitutes it where dump would otherwise throw. The text is built before the lock
    // is taken, which then covers the write alone and keeps lines from mixing.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(logMutex_);
    log_ << text << '\n' << std::flush;
  }

  // --- The handlers (on a pool thread) ---

  Reply Handle(const Incoming& in) {
    Reply r;
    try {
      Route(in, r);
    } catch (const std::exception& e) {
      // Route may have filled part of r before throwing; a fresh Reply drops those headers and any
      // open file.
      r = Reply{};
      ApiAnswer a = Failure(Codes::kServerError, "error interno del servidor", 500);
      a.note = std::string("exception: ") + e.what();
      SetJson(r, a);
    } catch (...) {
      r = Reply{};
      ApiAnswer a = Failure(Codes::kServerError, "error interno del servidor", 500);
      a.note = "exception: unknown";
      SetJson(r, a);
    }
    // Refusals without a body of their own still carry CODE/MESSAGE (a range that cannot be satisfied
    // keeps its empty body).
    if (r.status >= 400 && r.body.empty() && !r.file && r.status != 416) {
      Reply refusal = TransportRefusal(r.status);
      for (auto& h : r.headers) refusal.headers.push_back(std::move(h));
      r = std::move(refusal);
    }
    return r;
  }

  // Runs on a pool thread and fills `res`; the first match wins: content, web pages, the bench
  // path, then the API. A bare status such as 404 is enough for a refusal, as Handle adds the JSON
  // body.
  void Route(const Incoming& in, Reply& res) {
    const std::string& method = in.method;
    if (method != "GET" && method != "HEAD" && method != "POST" && method != "PUT" && method != "DELETE") {
      res.status = 404;
      return;
    }
    const std::string& path = in.path;
    if (path.empty() || path[0] != '/') {  // "*" or an absolute URL: not one of ours
      res.status = 400;
      return;
    }
    if (path.rfind("/content/", 0) == 0 || path == "/content") {
      if (method != "GET" && method != "HEAD") {
        res.status = 405;
        return;
      }
      ServeContent(in, res);
      return;
    }
    if (path.rfind("/web/", 0) == 0) {
      WebPage(in, res);
      return;
    }
    if (settings_.benchNoop && path == "/bench/noop") {
      res.body = R"({"CODE":1,"MESSAGE":"ok"})";
      res.Header("Content-Type", "application/json; charset=utf-8");
      res.code = 1;
      return;
    }
    const std::string apiPath = path.substr(1);
    if (Api::Handles(apiPath)) {
      ApiRequest r;
      // The API sees HEAD as GET; Send then writes the header without the body.
      r.method = method == "HEAD" ? "GET" : method;
      r.path = apiPath;
      r.rawPath = in.target;
      r.contentType = in.HeaderValue(http::field::content_type);
      r.body = in.message.body();
      r.clientAddress = in.client;
      SetJson(res, api_.Handle(r));
      return;
    }
    SetJson(res, Failure(Codes::kBadRequest, "ruta desconocida", 404));
  }

  // Offers the request to the portal first; a path it does not answer falls through to the fixed
  // pages below and finally to the 404 page.
  void WebPage(const Incoming& in, Reply& res) {
    const std::string& path = in.path;
    const bool post = in.method == "POST";
    auto pageForm = [&in]() {
      std::string error;
      return Form::Parse(in.message.body(), error);
    };
    WebRequest web;
    web.method = in.method == "HEAD" ? "GET" : in.method;
    web.path = path;
    web.clientAddress = in.client;
    const std::string cookies = in.HeaderValue(http::field::cookie);
    web.sessionSecret = CookieValue(cookies, WebPortal::kCookie);
    web.languageCookie = CookieValue(cookies, WebPortal::kLanguageCookie);
    web.acceptLanguage = in.HeaderValue(http::field::accept_language);
    web.query = QueryParams(in.target);
    if (post) {
      if (const auto form = pageForm()) web.form = form->fields;
    }
    if (const auto answer = portal_.Handle(web)) {
      SetPage(res, answer->status, answer->html, answer->contentType);
      if (!answer->filename.empty())
        res.Header("Content-Disposition", "attachment; filename=\"" + answer->filename + "\"");
      if (!answer->location.empty()) res.Header("Location", answer->location);
      if (!answer->setCookie.empty()) res.Header("Set-Cookie", answer->setCookie);
      res.note = answer->note;
      return;
    }
    if (path == "/web/privacidad") return SetPage(res, 200, Pages::Privacy());
    if (path == "/web/cambiar-contrasena") {
      if (!post) return SetPage(res, 200, Pages::ChangePasswordForm("", false));
      const auto form = pageForm();
      if (Field(form, "nueva") != Field(form, "repite")) {
        return SetPage(res, 200,
                       Pages::ChangePasswordForm("Las dos contraseñas nuevas no coinciden.", false));
      }
      const std::string problem =
          api_.ChangePassword(Field(form, "email"), Field(form, "actual"), Field(form, "nueva"), in.client);
      SetPage(res, 200,
              problem.empty() ? Pages::ChangePasswordForm("Contraseña cambiada.", true)
                              : Pages::ChangePasswordForm(problem, false));
      res.note = problem.empty() ? "password changed" : "password change refused";
      return;
    }
    if (path == "/web/restablecer") {
      if (!post) {
        const auto params = QueryParams(in.target);
        const auto clave = params.find("clave");
        const std::string secret = clave == params.end() ? std::string() : clave->second;
        // Asked before the form is shown, so a link that cannot be used is reported with status
        // 410 before a new password is typed.
        const bool usable = api_.ResetLinkUsable(secret);
        return SetPage(
            res, usable ? 200 : 410,
            Pages::ResetForm(secret, usable ? "" : "El enlace no es válido, ya se ha usado o ha caducado.",
                             false, usable));
      }
      const auto form = pageForm();
      const std::string secret = Field(form, "clave");
      if (Field(form, "nueva") != Field(form, "repite")) {
        // The secret is passed on so that the form can be sent again; the link is looked up anew
        // because it may have stopped being usable meanwhile.
        return SetPage(res, 200,
                       Pages::ResetForm(secret, "Las dos contraseñas no coinciden.", false,
                                        api_.ResetLinkUsable(secret)));
      }
      const std::string problem = api_.ResetPassword(secret, Field(form, "nueva"));
      if (problem.empty()) {
        SetPage(res, 200, Pages::ResetForm("", "Contraseña guardada.", true, false));
      } else {
        SetPage(res, 200, Pages::ResetForm(secret, problem, false, api_.ResetLinkUsable(secret)));
      }
      res.note = problem.empty() ? "password reset" : "password reset refused";
      return;
    }
    SetPage(res, 404, Pages::NotFound());
  }

  // Maps the target to a file below contentDir and prepares a full, partial or not-modified
  // answer. The file is opened here, but its bytes are read later by FilePartBody on an I/O
  // thread, while the answer is written.
  void ServeContent(const Incoming& in, Reply& res) {
    if (settings_.contentDir.empty()) {
      SetJson(res, Failure(Codes::kBadRequest, "este servidor no aloja contenido", 404));
      return;
    }
    // Starts from the encoded target so that it is split at real slashes; a "%2F" inside a segment
    // decodes to "/" and is refused below. "/content/" is 9 characters, so "/content/img/a.png"
    // leaves "img/a.png".
    std::string raw = in.target.substr(0, in.target.find('?'));
    raw = raw.size() > 9 ? raw.substr(9) : std::string();
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= raw.size()) {
      std::size_t slash = raw.find('/', start);
      if (slash == std::string::npos) slash = raw.size();
      const auto part = DecodeSegment(std::string_view(raw).substr(start, slash - start));
      if (!part || *part == ".." || *part == "." || part->find('/') != std::string::npos ||
          part->find('\\') != std::string::npos || part->find('\0') != std::string::npos) {
        SetJson(res, Failure(Codes::kBadRequest, "ruta no valida", 400));
        return;
      }
      if (!part->empty()) relative /= *part;
      start = slash + 1;
    }
    const auto file = settings_.contentDir / relative;
    std::error_code ec;
    // A directory, a missing file and a failed lookup all end as 404.
    if (relative.empty() || !std::filesystem::is_regular_file(file, ec)) {
      SetJson(res, Failure(Codes::kBadRequest, "no existe", 404));
      return;
    }
    const auto mtime = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    FilePartBody::value_type body;
    beast::error_code openError;
    body.file.open(file.c_str(), beast::file_mode::scan, openError);
    const std::uint64_t size = openError ? 0 : body.file.size(openError);
    if (openError) {
      SetJson(res, Failure(Codes::kServerError, "no se puede leer el fichero", 503));
      return;
    }
    std::ostringstream tag;
    // Size and modification time in hexadecimal name the version without reading the content: 1000
    // bytes give a tag starting with "3e8-", and a new time gives a new tag even at the same size.
    tag << '"' << std::hex << size << '-' << mtime << '"';
    const std::string etag = tag.str();
    res.Header("ETag", etag);
    res.Header("Accept-Ranges", "bytes");
    // Clients may keep a copy but have to ask before using it, which is what makes the 304 below
    // worthwhile.
    res.Header("Cache-Control", "no-cache");
    const std::string ifNoneMatch = in.HeaderValue(http::field::if_none_match);
    // The substring search finds the tag in a list and behind a "W/" prefix.
    if (!ifNoneMatch.empty() && (ifNoneMatch == "*" || ifNoneMatch.find(etag) != std::string::npos)) {
      res.status = 304;
      return;
    }
    res.Header("Content-Type", ContentType(file));
    body.offset = 0;
    body.length = size;
    // A range request whose If-Range names another version gets the whole file.
    const std::string range = in.HeaderValue(http::field::range);
    const std::string ifRange = in.HeaderValue(http::field::if_range);
    if (!range.empty() && (ifRange.empty() || ifRange == etag)) {
      const ByteRange chosen = ChooseRange(range, size);
      if (chosen.kind == ByteRange::Kind::kUnsatisfiable) {
        res.status = 416;
        res.Header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      if (chosen.kind == ByteRange::Kind::kPart) {
        res.status = 206;
        // The last position is inclusive: first 100 and length 50 of 1000 give "bytes
        // 100-149/1000".
        res.Header("Content-Range", "bytes " + std::to_string(chosen.first) + "-" +
                                        std::to_string(chosen.first + chosen.length - 1) + "/" +
                                        std::to_string(size));
        body.offset = chosen.first;
        body.length = chosen.length;
      }
    }
    res.file = std::move(body);
  }

  Api& api_;
  WebPortal& portal_;
  // Const, so the I/O and pool threads read it without a lock.
  const HttpSettings settings_;
  std::ostream& log_;
  std::atomic<bool>& stopping_;
  std::mutex logMutex_;

  // Declared before the I/O context, destroyed after it: no connection outlives the pools' users.
  asio::thread_pool workers_;
  asio::thread_pool hashers_;
  std::atomic<std::size_t> hashWaiting_{0};  // password requests running or waiting

  asio::io_context io_;
  asio::strand<asio::io_context::executor_type> acceptStrand_;
  tcp::acceptor acceptor_;
  asio::steady_timer backoff_;
  asio::steady_timer sweep_;
  bool bound_ = false;

  std::atomic<std::size_t> open_{0};
  std::mutex connectionsMutex_;
  // Weak, so the table does not keep a connection alive; Serve owns it and removes the entry by
  // id. Guarded by connectionsMutex_, like lastId_.
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections_;
  std::uint64_t lastId_ = 0;
};

// The Api, the portal and the log are held by reference and have to outlive the server.
HttpServer::HttpServer(Api& api, WebPortal& portal, HttpSettings settings, std::ostream& log)
    : impl_(std::make_unique<Impl>(api, portal, std::move(settings), log, stopping_)) {}

// Stop does not wait, so Run must have returned before the server is destroyed.
HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(std::string& error) { return impl_->Bind(error, port_); }

// Returns at once if Stop came first or Bind did not succeed; otherwise blocks until a stop has
// completed. The result is true in these cases alike.
bool HttpServer::Run() {
  if (stopping_) return true;
  impl_->Run();
  return true;
}

void HttpServer::Stop() {
  // The flag goes first: what the posted handler wakes up looks at it to decide whether to end.
  stopping_ = true;
  impl_->Stop();
}

std::size_t HttpServer::OpenConnections() const { return impl_->Open(); }

}  // namespace tavol_backend
