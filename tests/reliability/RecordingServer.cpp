#include "tests/reliability/RecordingServer.h"

#include <chrono>
#include <functional>

#include "app/core/Utils.h"

namespace reliability {
namespace {

using Tavol_Utils::Utils;
using testsupport::RecordedRequest;
using testsupport::TestHttpResponse;

std::string Field(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.FormFields()) {
    if (key == name) return value;
  }
  return std::string();
}

// a is at least as new as b (an empty or unreadable date is the oldest).
bool NotOlder(const std::string& a, const std::string& b) {
  return Utils::GetDateFromString(a) >= Utils::GetDateFromString(b);
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::Status500:
      return "http 500";
    case Fault::Drop:
      return "dropped";
    case Fault::DropAfterApply:
      return "answer lost";
    case Fault::Garbage:
      return "garbage";
    case Fault::FakeSuccess:
      return "success without forwarding";
    case Fault::LateAnswer:
      return "late answer";
    case Fault::Count:
      break;
  }
  return "?";
}

RecordingServer::RecordingServer() {
  http_.SetHandler("", "/*", [this](const RecordedRequest& request) { return Handle(request); });
}

void RecordingServer::Reset(ServerPlayer player, std::uint64_t seed, double faultRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  player_ = std::move(player);
  seed_ = seed;
  faultRate_ = faultRate;
  seen_.clear();
  fakes_.clear();
}

void RecordingServer::SetFaultRate(double faultRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  faultRate_ = faultRate;
}

ServerPlayer RecordingServer::Player() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return player_;
}

void RecordingServer::OtherDeviceWrites(const std::string& date, const std::string& slotKey,
                                        std::pair<int, int> progress, const std::string& item,
                                        int robotScore) {
  std::lock_guard<std::mutex> lock(mutex_);
  player_.lastUpdate = date;
  player_.progress[slotKey] = progress;
  player_.progressDate[slotKey] = date;
  player_.items.insert(item);
  player_.robotScore = robotScore;
  player_.robotDate = date;
  player_.fromOtherDevice.insert("progress:" + slotKey);
  player_.fromOtherDevice.insert("robot");
}

std::set<std::pair<std::string, std::string>> RecordingServer::FakeConfirmations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fakes_;
}

std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> RecordingServer::FaultCounts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faultCounts_;
}

std::uint64_t RecordingServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

Fault RecordingServer::ChooseFault(const RecordedRequest& request) {
  // From the seed and the request itself (and how often this very request came), not from the order
  // in which concurrent requests happen to arrive.
  const std::string identity = request.method + " " + request.target + " " + request.body;
  const int occurrence = seen_[identity]++;
  const std::uint64_t draw = Mix(seed_ ^ Mix(std::hash<std::string>{}(identity)) ^ Mix(occurrence + 1));
  const double unit = static_cast<double>(draw >> 11) / static_cast<double>(1ull << 53);
  if (faultRate_ <= 0 || unit >= faultRate_) return Fault::None;
  const int kinds = static_cast<int>(Fault::Count) - 1;
  return static_cast<Fault>(1 + static_cast<int>(Mix(draw) % static_cast<std::uint64_t>(kinds)));
}

TestHttpResponse RecordingServer::Handle(const RecordedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_;
  const bool probe = request.method == "GET" && request.path == "/";
  const Fault fault = probe ? Fault::None : ChooseFault(request);
  ++faultCounts_[static_cast<std::size_t>(fault)];
  switch (fault) {
    case Fault::Status500:
      return TestHttpResponse::Json(R"({"CODE":1})", 500);
    case Fault::Drop:
      return TestHttpResponse::Dropped();
    case Fault::Garbage:
      return TestHttpResponse::Text("<html><body>proxy error</body></html>");
    default:
      break;
  }
  if (probe) return TestHttpResponse::Json(R"({"CODE":1})");
  if (request.method == "GET") {
    if (request.path.rfind("/fenda/getLastUpdateDate/", 0) == 0) {
      return TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":)" + Quote(player_.lastUpdate) + "}");
    }
    if (request.path.rfind("/fenda/getAllData/", 0) == 0) return TestHttpResponse::Json(AllDataJson());
    return TestHttpResponse::Json("{}", 404);
  }
  const bool known = Apply(request, fault == Fault::FakeSuccess);
  if (!known) return TestHttpResponse::Json("{}", 404);
  switch (fault) {
    case Fault::DropAfterApply:
      return TestHttpResponse::Dropped();
    case Fault::LateAnswer: {
      TestHttpResponse late = TestHttpResponse::Json(R"({"CODE":1})");
      late.delay = std::chrono::milliseconds(40 + static_cast<int>(Mix(seed_ + requests_) % 80));
      return late;
    }
    default:
      return TestHttpResponse::Json(R"({"CODE":1})");
  }
}

bool RecordingServer::Apply(const RecordedRequest& request, bool fake) {
  const std::string date = Field(request, "lastUpdate");
  auto confirm = [&](const std::string& kind, const std::string& key) {
    if (fake) fakes_.insert({kind, key});
    return !fake;
  };
  bool apply = false;
  if (request.path == "/fenda/saveProgress") {
    const std::string key = Field(request, "slotId") + "|" + Field(request, "course");
    const std::string values = Field(request, "success") + "," + Field(request, "comodines");
    apply = confirm("progress", key + "=" + values);
    if (apply && NotOlder(date, player_.progressDate[key])) {
      player_.progress[key] = {std::stoi(Field(request, "success")), std::stoi(Field(request, "comodines"))};
      player_.progressDate[key] = date;
      player_.fromOtherDevice.erase("progress:" + key);
    }
  } else if (request.path == "/fenda/saveAvatarElement") {
    apply = confirm("item", Field(request, "idCostumeItem"));
    if (apply) player_.items.insert(Field(request, "idCostumeItem"));
  } else if (request.path == "/fenda/saveAvatarData" || request.path == "/fenda/resetUserData") {
    apply = confirm("name", Field(request, "nombre"));
    if (apply && NotOlder(date, player_.nameDate)) {
      player_.name = Field(request, "nombre");
      player_.nameDate = date;
    }
  } else if (request.path == "/fenda/saveBotData" || request.path == "/fenda/updateRobotScore") {
    const std::string score =
        request.path == "/fenda/saveBotData" ? Field(request, "robPoints") : Field(request, "puntos");
    apply = confirm("robot", score);
    if (apply && NotOlder(date, player_.robotDate)) {
      player_.robotScore = std::stoi(score);
      player_.robotDate = date;
      player_.fromOtherDevice.erase("robot");
    }
  } else if (request.path == "/users/logOut") {
    return true;
  } else {
    return false;
  }
  if (apply && NotOlder(date, player_.lastUpdate)) player_.lastUpdate = date;
  return true;
}

std::string RecordingServer::AllDataJson() const {
  std::string progress;
  for (const auto& [key, values] : player_.progress) {
    const auto bar = key.find('|');
    if (!progress.empty()) progress += ",";
    progress += R"({"slotId":)" + Quote(key.substr(0, bar)) + R"(,"course":)" + key.substr(bar + 1) +
                R"(,"stars":)" + std::to_string(values.first) + R"(,"comodines":)" +
                std::to_string(values.second) + R"(,"areaId":0})";
  }
  std::string items;
  for (const std::string& item : player_.items) {
    if (!items.empty()) items += ",";
    items += R"({"idUser":"S-1","idCostumeItem":)" + Quote(item) +
             R"(,"dateWhenAvaliable":"01/02/2026 10:00:00","categorie":6})";
  }
  return R"({"userData":{"studentId":"S-1","points":)" + std::to_string(player_.robotScore) + R"(,"name":)" +
         Quote(player_.name) + R"(,"surname":"Gil","lastUpdate":)" + Quote(player_.lastUpdate) +
         R"(},"progres":[)" + progress +
         R"(],"CostumesEquipedByUser":{"idUser":"S-1","cara":"cara_01","cuerpo":"cuerpo_01"},)" +
         R"("CostumesAvailablesByUser":[)" + items + "]}";
}

}  // namespace reliability
