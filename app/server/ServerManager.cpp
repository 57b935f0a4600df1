#include "app/server/ServerManager.h"
#include "app/core/AppIdentity.h"

#include <optional>

#include "app/protocol/JsonShapes.h"
#include "app/storage/StorageManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace Tavol_Server {
namespace {
constexpr const char* kNoServer = "No hay servidor configurado";
}  // namespace

const char* ServerStatusName(ServerStatus status) {
  return status == ServerStatus::ONLINE ? "ONLINE" : "OFFLINE";
}

const char* ServerResponseStatusName(ServerResponseStatus status) {
  switch (status) {
    case ServerResponseStatus::SUCCESS:
      return "SUCCESS";
    case ServerResponseStatus::NETWORK_ERROR:
      return "NETWORK_ERROR";
    case ServerResponseStatus::RESPONSE_ERROR:
      return "RESPONSE_ERROR";
    case ServerResponseStatus::PARSING_ERROR:
      return "PARSING_ERROR";
  }
  // The switch has no default, so a compiler can warn when a new status is left out. This line
  // serves values outside the enum.
  return "UNKNOWN";
}

ServerManager::ServerManager()
    : http_(std::make_unique<engine::HttpClient>(
          engine::HttpClient::Options{.userAgent = Tavol_Utils::kUserAgent})) {}

ServerManager::~ServerManager() {
  // Requests still in flight end here, before the members their callbacks could touch.
  if (http_) http_->CancelAll();
}

void ServerManager::SetUrlAPI(std::string url) {
  // An empty URL stays empty; any other gets its slash here, because the paths are joined to it
  // without one.
  if (!url.empty() && url.back() != '/') url += '/';
  urlAPI = std::move(url);
}

void ServerManager::Awake() {
  if (!RegisterInstance()) return;
  pollHook_ = world().AddFrameHook(engine::FramePhase::PreUpdate, [this] { DeliverAnswers(); });
  hooked_ = true;
  if (!HasServer()) {
    engine::Log::Info("[ServerManager] No hay servidor configurado: el juego funciona sin conexion.");
    status = ServerStatus::OFFLINE;
    SetLoaded();
    return;
  }
  StartTask(GetStatus([this](int code) {
    OnStatusReceived(code);
    SetLoaded();
  }));
}

void ServerManager::DeliverAnswers() {
  // Each answer is judged inside the client's callback while this flag is up (see AwaitExchange), so its
  // database writes happen here, not when its task resumes later in the frame.
  struct Delivering {
    bool& flag;
    explicit Delivering(bool& f) : flag(f) { flag = true; }
    ~Delivering() { flag = false; }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
  };
  const Delivering delivering(delivering_);
  if (http_->Finished() < 2) {
    http_->Poll();
    return;
  }
  // The answers of one frame mostly write marks in the database: all of them go in one transaction
  // instead of one each (for a single answer the transaction would cost more than it saves).
  Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance();
  if (storage != nullptr && Tavol_Storage::StorageManager::IsInitialized()) {
    storage->WriteTogether([this] { http_->Poll(); });
  } else {
    http_->Poll();
  }
}

void ServerManager::OnDestroy() {
  // The hook captures this object, so it must be gone before the object is. The flag also covers
  // an instance that never added one.
  if (hooked_) {
    world().RemoveFrameHook(pollHook_);
    hooked_ = false;
  }
  http_->CancelAll();
  Singleton::OnDestroy();
}

void ServerManager::OnStatusReceived(int code) {
  // Only 1 means online. The 0 of a failed probe and any other code count as offline.
  status = code == 1 ? ServerStatus::ONLINE : ServerStatus::OFFLINE;
  engine::Log::Warning(std::string("El server esta en estado: ") + ServerStatusName(status));
}

engine::Task ServerManager::GetStatus(std::function<void(int)> statusCode) {
  // The probe's callback writes here by reference. That holds because this coroutine's frame keeps
  // the variable until the awaited probe has ended.
  int code = 0;
  // Tasks awaited here are named locals: GCC 12 mishandles non-trivial temporaries inside co_await.
  engine::Task probe = GetRequest(urlAPI, [&code](const ServerResponseDataRAW& raw) {
    // A failed request leaves the code at 0, so the caller cannot tell it from an answer that
    // could not be parsed.
    if (raw.HasErrors()) return;
    try {
      code = ParseJson<StatusCodeInfo>(raw.data).CODE;
    } catch (const JsonParseError& e) {
      engine::Log::Error(std::string("[ServerManager] ERROR al parsear el json: ") + e.what());
      code = 0;
    }
  });
  co_await probe;
  if (statusCode) statusCode(code);
}

engine::Task ServerManager::CheckStatus(std::function<void(bool)> finnished) {
  engine::Task probe = GetStatus([this](int code) { OnStatusReceived(code); });
  co_await probe;
  // The true says only that the probe has ended; the result is in `status`. Unlike the probe in
  // Awake, this one does not touch the loaded flag.
  if (finnished) finnished(true);
}

std::optional<Tavol_Utils::DateTime> ServerManager::ParseHttpDate(std::string_view text) {
  // "Mon, 04 Jan 2027 14:30:00 GMT"
  //  0123456789012345678901234567
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") return std::nullopt;
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::string_view monthName = text.substr(8, 3);
  const std::size_t monthAt = kMonths.find(monthName);
  if (monthAt == std::string_view::npos || monthAt % 3 != 0) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':') {
    return std::nullopt;
  }
  const int day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
            second = number(23, 2);
  if (day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  return Tavol_Utils::Utils::MakeDate(year, static_cast<int>(monthAt / 3) + 1, day, hour, minute,
                                      second > 59 ? 59 : second);
}

engine::Task ServerManager::AwaitExchange(std::function<void(engine::HttpCallback)> start,
                                          RawCallback onResponseCallback) {
  if (!HasServer()) {
    // Nothing to send to: the call fails at once, with no request and no line of its own.
    if (onResponseCallback)
      onResponseCallback(ServerResponseDataRAW(std::string(), ServerErrorData(-1, kNoServer)));
    co_return;
  }
  // What the client's callback and this task share. The judge lives here while the task waits; the task
  // frame's guard drops it when the task ends or is stopped, so the callback never calls into a stopped
  // call.
  struct Exchange {
    std::optional<engine::HttpResult> result;
    RawCallback judge;
    bool judged = false;
  };
  struct DropJudge {
    std::shared_ptr<Exchange> exchange;
    ~DropJudge() { exchange->judge = nullptr; }
  };
  auto exchange = std::make_shared<Exchange>();
  exchange->judge = std::move(onResponseCallback);
  const DropJudge dropJudge{exchange};
  start([this, exchange](const engine::HttpResult& r) {
    // Only what the classification reads.
    engine::HttpResult& kept = exchange->result.emplace();
    kept.outcome = r.outcome;
    kept.status = r.status;
    kept.body = r.body;
    kept.error = r.error;
    // Every answer of the server tells its clock; changes are stamped in that time.
    if (r.GotResponse()) {
      if (const auto serverDate = ParseHttpDate(r.Header("Date")))
        Tavol_Utils::Utils::NoteServerDate(*serverDate);
    }
    // Delivered by the frame hook: judged now, so the writes of all the answers of this frame share the
    // hook's transaction. (Answers ended otherwise, as by CancelAll, wait for the task.)
    if (delivering_ && exchange->judge) {
      exchange->judged = true;
      const RawCallback judge = std::move(exchange->judge);
      exchange->judge = nullptr;
      judge(GetServerResponseDataFromRequest(kept));
    }
  });
  std::function<bool()> isAnswered = [exchange] { return exchange->result.has_value(); };
  co_await engine::WaitUntil(isAnswered);
  if (exchange->judged) co_return;
  const ServerResponseDataRAW raw = GetServerResponseDataFromRequest(*exchange->result);
  if (exchange->judge) exchange->judge(raw);
}

engine::Task ServerManager::GetRequest(std::string url, RawCallback onResponseCallback) {
  engine::Task exchange =
      AwaitExchange([this, url](engine::HttpCallback done) { http_->Get(url, timeOut, std::move(done)); },
                    std::move(onResponseCallback));
  co_await exchange;
}

engine::Task ServerManager::PostRequest(std::string url, engine::HttpFormFields form,
                                        RawCallback onResponseCallback) {
  engine::Task exchange = AwaitExchange(
      [this, url, form](engine::HttpCallback done) { http_->PostForm(url, form, timeOut, std::move(done)); },
      std::move(onResponseCallback));
  co_await exchange;
}

engine::Task ServerManager::PostRequest(std::string url, std::string jsonData,
                                        RawCallback onResponseCallback) {
  engine::Task exchange = AwaitExchange(
      [this, url, jsonData](engine::HttpCallback done) {
        // The text goes out as it is, so the caller must pass finished JSON.
        http_->PostRaw(url, jsonData, "application/json", timeOut, std::move(done));
      },
      std::move(onResponseCallback));
  co_await exchange;
}

ServerResponseDataRAW ServerManager::GetServerResponseDataFromRequest(const engine::HttpResult& request) {
  if (request.Succeeded()) return ServerResponseDataRAW(request.body, std::nullopt);
  engine::Log::Error("[ServerManager] Error en la request al server: " + request.error);
  // Every failure gets the code -1, so only the error text tells a timeout from an HTTP error
  // status.
  return ServerResponseDataRAW(std::string(), ServerErrorData(-1, request.error));
}

std::string ServerManager::BuildGetUrl(std::string_view path,
                                       std::initializer_list<std::string_view> parameters) const {
  std::string url = urlAPI + std::string(path);
  for (std::string_view parameter : parameters) {
    url += '/';
    // Encoding keeps each parameter to one segment: "a/b" is added as "/a%2Fb" and cannot shift
    // the ones after it. An empty parameter still adds its slash.
    url += engine::HttpClient::EncodePathSegment(parameter);
  }
  return url;
}

engine::TaskHandle ServerManager::StartFormCall(std::string url, engine::HttpFormFields form,
                                                RawCallback judge) {
  // PostRequest takes its arguments by value, so the moved strings live in the task's frame after
  // this call has returned.
  return StartTask(PostRequest(std::move(url), std::move(form), std::move(judge)));
}

engine::TaskHandle ServerManager::StartGetCall(std::string url, RawCallback judge) {
  return StartTask(GetRequest(std::move(url), std::move(judge)));
}

}  // namespace Tavol_Server
