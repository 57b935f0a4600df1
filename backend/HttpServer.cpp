#include "backend/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "backend/Dates.h"
#include "backend/Form.h"
#include "backend/Pages.h"

namespace tavol_backend {

namespace {

using Clock = std::chrono::steady_clock;

// What the request's handler leaves for its log line; each request runs on one thread from routing to
// logging.
struct RequestTrace {
  Clock::time_point start;
  int code = 0;
  std::string note;
};
thread_local RequestTrace trace;

std::mutex logMutex;

// The path as logged: the API's parameters (student ids and codes) and every query are left out.
std::string LoggedPath(const std::string& path) {
  std::string p = path.substr(0, path.find('?'));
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

void SetJson(httplib::Response& res, const ApiAnswer& answer) {
  res.status = answer.status;
  res.set_content(answer.body.dump(), "application/json; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
  trace.code = answer.Code();
  trace.note = answer.note;
}

void SetPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Content-Type-Options", "nosniff");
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
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    pos = end;
  }
  return {};
}

std::optional<Form> PageForm(const httplib::Request& req) {
  std::string error;
  return Form::Parse(req.body, error);
}

std::string Field(const std::optional<Form>& form, const char* name) {
  if (!form) return {};
  const auto it = form->fields.find(name);
  return it == form->fields.end() ? std::string() : it->second;
}

bool PlausibleAddress(const std::string& text) {
  if (text.empty() || text.size() > 45) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
  });
}

}  // namespace

std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  auto trusted = [&](const std::string& address) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
  };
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

std::string HttpServer::Client(const httplib::Request& req) const {
  if (settings_.trustedProxies.empty()) return req.remote_addr;
  return ClientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), settings_.trustedProxies);
}

HttpServer::HttpServer(Api& api, WebPortal& portal, HttpSettings settings, std::ostream& log)
    : api_(api),
      portal_(portal),
      settings_(std::move(settings)),
      log_(log),
      server_(std::make_unique<httplib::Server>()) {
  const int threads = settings_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server_->set_payload_max_length(settings_.maxBodyBytes);
  server_->set_read_timeout(settings_.readTimeoutSeconds, 0);
  server_->set_write_timeout(settings_.writeTimeoutSeconds, 0);
  server_->set_keep_alive_timeout(settings_.keepAliveSeconds);
  server_->set_keep_alive_max_count(1000);
  // Answers go out at once: without it the header and body writes of an answer wait for the client's
  // delayed acknowledgement (about 40 ms a request).
  server_->set_tcp_nodelay(true);
  Routes();
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Routes() {
  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    trace = RequestTrace{Clock::now(), 0, {}};
    res.set_header("Date", HttpDateNow());
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto api = [this](const httplib::Request& req, httplib::Response& res) {
    ApiRequest r;
    r.method = req.method == "HEAD" ? "GET" : req.method;
    r.path = req.path.substr(1);
    r.rawPath = req.target;
    r.contentType = req.get_header_value("Content-Type");
    r.body = req.body;
    r.clientAddress = Client(req);
    SetJson(res, api_.Handle(r));
  };

  auto dispatch = [this, api](const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path.rfind("/content/", 0) == 0 || path == "/content") {
      if (req.method != "GET" && req.method != "HEAD") {
        res.status = 405;
        return;
      }
      ServeContent(req, res);
      return;
    }
    if (path.rfind("/web/", 0) == 0) {
      const bool post = req.method == "POST";
      WebRequest web;
      web.method = req.method == "HEAD" ? "GET" : req.method;
      web.path = path;
      web.clientAddress = Client(req);
      web.sessionSecret = CookieValue(req.get_header_value("Cookie"), WebPortal::kCookie);
      if (post) {
        if (const auto form = PageForm(req)) web.form = form->fields;
      }
      if (const auto answer = portal_.Handle(web)) {
        SetPage(res, answer->status, answer->html);
        if (!answer->location.empty()) res.set_header("Location", answer->location);
        if (!answer->setCookie.empty()) res.set_header("Set-Cookie", answer->setCookie);
        trace.note = answer->note;
        return;
      }
      if (path == "/web/privacidad") return SetPage(res, 200, Pages::Privacy());
      if (path == "/web/cambiar-contrasena") {
        if (!post) return SetPage(res, 200, Pages::ChangePasswordForm("", false));
        const auto form = PageForm(req);
        if (Field(form, "nueva") != Field(form, "repite")) {
          return SetPage(res, 200,
                         Pages::ChangePasswordForm("Las dos contraseñas nuevas no coinciden.", false));
        }
        const std::string problem = api_.ChangePassword(Field(form, "email"), Field(form, "actual"),
                                                        Field(form, "nueva"), Client(req));
        trace.note = problem.empty() ? "password changed" : "password change refused";
        return SetPage(res, 200,
                       problem.empty() ? Pages::ChangePasswordForm("Contraseña cambiada.", true)
                                       : Pages::ChangePasswordForm(problem, false));
      }
      if (path == "/web/restablecer") {
        if (!post) {
          const std::string secret = req.get_param_value("clave");
          const bool usable = api_.ResetLinkUsable(secret);
          return SetPage(
              res, usable ? 200 : 410,
              Pages::ResetForm(secret, usable ? "" : "El enlace no es válido, ya se ha usado o ha caducado.",
                               false, usable));
        }
        const auto form = PageForm(req);
        const std::string secret = Field(form, "clave");
        if (Field(form, "nueva") != Field(form, "repite")) {
          return SetPage(res, 200,
                         Pages::ResetForm(secret, "Las dos contraseñas no coinciden.", false,
                                          api_.ResetLinkUsable(secret)));
        }
        const std::string problem = api_.ResetPassword(secret, Field(form, "nueva"));
        trace.note = problem.empty() ? "password reset" : "password reset refused";
        if (problem.empty())
          return SetPage(res, 200, Pages::ResetForm("", "Contraseña guardada.", true, false));
        return SetPage(res, 200, Pages::ResetForm(secret, problem, false, api_.ResetLinkUsable(secret)));
      }
      return SetPage(res, 404, Pages::NotFound());
    }
    if (settings_.benchNoop && path == "/bench/noop") {
      res.set_content(R"({"CODE":1,"MESSAGE":"ok"})", "application/json; charset=utf-8");
      trace.code = 1;
      return;
    }
    const std::string apiPath = path.substr(1);
    if (Api::Handles(apiPath)) return api(req, res);
    SetJson(res, Failure(Codes::kBadRequest, "ruta desconocida", 404));
  };
  server_->Get(R"(/.*)", dispatch);
  server_->Post(R"(/.*)", dispatch);
  server_->Put(R"(/.*)", dispatch);
  server_->Delete(R"(/.*)", dispatch);

  // Answers httplib makes itself (body over the limit, bad request line, ...) still carry CODE/MESSAGE.
  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = "peticion no valida";
        if (res.status == 413) message = "la peticion es demasiado grande";
        if (res.status == 404) message = "ruta desconocida";
        if (res.status == 416) return httplib::Server::HandlerResponse::Unhandled;
        SetJson(res, Failure(Codes::kBadRequest, message, res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    ApiAnswer a = Failure(Codes::kServerError, "error interno del servidor", 500);
    a.note = "exception: " + what;
    SetJson(res, a);
  });

  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - trace.start).count();
    nlohmann::json line = {{"time", Dates::Now()}, {"addr", Client(req)},
                           {"method", req.method}, {"path", LoggedPath(req.path)},
                           {"status", res.status}, {"ms", std::round(ms * 100) / 100}};
    if (trace.code != 0) line["code"] = trace.code;
    if (!trace.note.empty()) line["note"] = trace.note;
    std::lock_guard lock(logMutex);
    log_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
  });
}

void HttpServer::ServeContent(const httplib::Request& req, httplib::Response& res) {
  const std::string& rawTarget = req.target;
  if (settings_.contentDir.empty()) {
    SetJson(res, Failure(Codes::kBadRequest, "este servidor no aloja contenido", 404));
    return;
  }
  std::string raw = rawTarget.substr(0, rawTarget.find('?'));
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
  if (relative.empty() || !std::filesystem::is_regular_file(file, ec)) {
    SetJson(res, Failure(Codes::kBadRequest, "no existe", 404));
    return;
  }
  const auto size = std::filesystem::file_size(file, ec);
  const auto mtime = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
  std::ostringstream tag;
  tag << '"' << std::hex << size << '-' << mtime << '"';
  const std::string etag = tag.str();
  res.set_header("ETag", etag);
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "no-cache");
  const std::string ifNoneMatch = req.get_header_value("If-None-Match");
  if (!ifNoneMatch.empty() && (ifNoneMatch == "*" || ifNoneMatch.find(etag) != std::string::npos)) {
    res.status = 304;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    SetJson(res, Failure(Codes::kServerError, "no se puede leer el fichero", 503));
    return;
  }
  // A range request whose If-Range names another version gets the whole file.
  const std::string ifRange = req.get_header_value("If-Range");
  // (httplib applies the ranges after the handler, from the request it owns and passes as const.)
  if (!ifRange.empty() && ifRange != etag) const_cast<httplib::Request&>(req).ranges.clear();
  // The status is left to httplib: 200, or 206 when it applies the request's ranges.
  res.set_content(std::move(data), ContentType(file));
}

bool HttpServer::Bind(std::string& error) {
  if (settings_.port == 0) {
    port_ = server_->bind_to_any_port(settings_.host);
    if (port_ <= 0) {
      error = "no se puede escuchar en " + settings_.host;
      return false;
    }
  } else {
    if (!server_->bind_to_port(settings_.host, settings_.port)) {
      error = "no se puede escuchar en " + settings_.host + ":" + std::to_string(settings_.port);
      return false;
    }
    port_ = settings_.port;
  }
  return true;
}

bool HttpServer::Run() {
  // Stop() may come from another thread before the loop has started: each side announces itself
  // before looking at the other, so one of them always sees the other.
  runStarted_ = true;
  if (stopping_) {
    runFinished_ = true;
    return true;
  }
  const bool ok = server_->listen_after_bind();
  runFinished_ = true;
  return ok;
}

void HttpServer::Stop() {
  stopping_ = true;
  if (!server_ || !runStarted_) return;
  while (!server_->is_running() && !runFinished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

}  // namespace tavol_backend
