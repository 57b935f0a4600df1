/*
 * Plays the game's server from one player kept in memory and injects faults on the way. Each
 * request enters through Handle on a server thread. In real time it is decided and answered at
 * once; in stepped mode HoldUntilReleased parks the thread until ReleaseNextDue or ReleaseAll
 * frees it. Both paths go through ChooseFault and Answer, and uploads go on to Apply. One mutex
 * guards the shared state: ChooseFault, Answer, Apply, DecideHeld and Release take no lock
 * themselves and rely on their caller holding it.
 */
#include "tests/reliability/RecordingServer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "app/core/Utils.h"

namespace reliability {
namespace {

using Tavol_Utils::Utils;
using testsupport::RecordedRequest;
using testsupport::TestHttpResponse;

// The first field of that name wins, and a missing field reads the same as an empty one.
std::string Field(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.FormFields()) {
    if (key == name) return value;
  }
  return std::string();
}

// a is at least as new as b (an empty or unreadable date is the oldest).
bool NotOlder(const std::string& a, const std::string& b) {
  // Equal dates pass, so the same upload sent again is applied again.
  return Utils::GetDateFromString(a) >= Utils::GetDateFromString(b);
}

// Spreads close inputs, such as occurrences 1 and 2, over all 64 bits; the unsigned arithmetic
// wraps, so equal inputs give equal results.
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

// These texts go into the trace, so rewording one changes TraceHash for stepped runs that met that
// fault.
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
  // The handler keeps this object's address, which is why the class must not be copied. Paths are
  // told apart later, in Answer and Apply.
  http_.SetHandler("", "/*", [this](const RecordedRequest& request) { return Handle(request); });
}

RecordingServer::~RecordingServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  // Must come before Stop: a thread parked in HoldUntilReleased wakes only through this signal and
  // would otherwise stay asleep while the server stops.
  heldChanged_.notify_all();
  http_.Stop();
}

void RecordingServer::Reset(ServerPlayer player, std::uint64_t seed, double faultRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  player_ = std::move(player);
  seed_ = seed;
  faultRate_ = faultRate;
  // Forgetting earlier requests makes the draws of a new run start over. The fault counts, the
  // request count and the held requests carry on across runs.
  seen_.clear();
  fakes_.clear();
  trace_ = 0xcbf29ce484222325ull;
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
  // Items get no mark in fromOtherDevice, because uploads only add to the set and cannot replace
  // one.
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

void RecordingServer::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds maxWait) const {
  const auto deadline = std::chrono::steady_clock::now() + maxWait;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Each new request restarts the quiet time: with 50 ms of quiet, a request after 30 ms moves
      // the end to about 80 ms. Reaching the deadline ends the wait even if requests still come.
      if (now - lastRequest_ >= quiet || now >= deadline) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Fault RecordingServer::ChooseFault(const RecordedRequest& request) {
  // From the seed and the request itself (and how often this very request came), not from the order
  // in which concurrent requests happen to arrive.
  const std::string identity = request.method + " " + request.target + " " + request.body;
  // Counts from 0 for each distinct request, so a retry gets a fresh draw instead of meeting the
  // same fault for ever.
  const int occurrence = seen_[identity]++;
  const std::uint64_t draw = Mix(seed_ ^ Mix(std::hash<std::string>{}(identity)) ^ Mix(occurrence + 1));
  // The top 53 bits fit a double exactly and give a value from 0 up to, but not including, 1. A
  // draw of 2^63 gives 0.5: no fault at rate 0.3, a fault at rate 0.6.
  const double unit = static_cast<double>(draw >> 11) / static_cast<double>(1ull << 53);
  if (faultRate_ <= 0 || unit >= faultRate_) return Fault::None;
  const int kinds = static_cast<int>(Fault::Count) - 1;
  // Six kinds lie between None and Count, so the remainder 0 to 5 becomes 1 to 6; 4, for example,
  // gives FakeSuccess. Mixing again keeps the kind from following the draw that passed the rate.
  // New faults must go before Count.
  return static_cast<Fault>(1 + static_cast<int>(Mix(draw) % static_cast<std::uint64_t>(kinds)));
}

TestHttpResponse RecordingServer::Handle(const RecordedRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stepped_) {
      ++requests_;
      lastRequest_ = std::chrono::steady_clock::now();
      const bool probe = request.method == "GET" && request.path == "/";
      int lateBy = 0;
      TestHttpResponse answer = Answer(request, probe ? Fault::None : ChooseFault(request), &lateBy);
      // In real time lateBy only says that the answer is late; the delay is 40 to 119 ms. It
      // travels with the answer, so the mutex is not held while it runs.
      if (lateBy > 0)
        answer.delay = std::chrono::milliseconds(40 + static_cast<int>(Mix(seed_ + requests_) % 80));
      return answer;
    }
  }
  // Called after the lock above is gone, since HoldUntilReleased takes the same non-recursive
  // mutex.
  return HoldUntilReleased(request);
}

TestHttpResponse RecordingServer::HoldUntilReleased(const RecordedRequest& request) {
  // Shared between the list and this thread, so the entry outlives its removal in Release while
  // the answer is still being read.
  auto entry = std::make_shared<Held>();
  entry->request = request;
  entry->identity = request.method + " " + request.target + " " + request.body;
  std::unique_lock<std::mutex> lock(mutex_);
  ++requests_;
  lastRequest_ = std::chrono::steady_clock::now();
  // A request that comes after the destructor's signal must not start waiting, as nothing would
  // wake it.
  if (closing_) return TestHttpResponse::Dropped();
  held_.push_back(entry);
  heldChanged_.notify_all();
  // Arrivals and releases share this condition variable, so a wake-up may be meant for another
  // waiter and the condition is tested again. Waiting gives up the mutex, which lets the test
  // decide and release.
  heldChanged_.wait(lock, [&] { return entry->released || closing_; });
  if (!entry->released) return TestHttpResponse::Dropped();
  TestHttpResponse answer = entry->answer;
  answer.closeAfter = true;
  return answer;
}

TestHttpResponse RecordingServer::Answer(const RecordedRequest& request, Fault fault, int* lateBy) {
  // Counts the fault drawn, with None for ordinary requests and probes.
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
  if (request.method == "GET" && request.path == "/") return TestHttpResponse::Json(R"({"CODE":1})");
  // Reads look at no further fault: one drawn as DropAfterApply, FakeSuccess or LateAnswer gets
  // its normal answer.
  if (request.method == "GET") {
    if (request.path.rfind("/fenda/getLastUpdateDate/", 0) == 0) {
      return TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":)" + Quote(player_.lastUpdate) + "}");
    }
    if (request.path.rfind("/fenda/getAllData/", 0) == 0) return TestHttpResponse::Json(AllDataJson());
    return TestHttpResponse::Json("{}", 404);
  }
  // The player changes here, before the answer is lost or delayed, so a client that retries sends
  // an upload already applied.
  const bool known = Apply(request, fault == Fault::FakeSuccess);
  if (!known) return TestHttpResponse::Json("{}", 404);
  switch (fault) {
    case Fault::DropAfterApply:
      return TestHttpResponse::Dropped();
    // Gives 1 to 5, never 0, because 0 means not late. It comes from the seed and the request, so
    // a replay waits equally long.
    case Fault::LateAnswer:
      *lateBy =
          1 + static_cast<int>(Mix(seed_ ^ std::hash<std::string>{}(request.target + request.body)) % 5);
      return TestHttpResponse::Json(R"({"CODE":1})");
    default:
      return TestHttpResponse::Json(R"({"CODE":1})");
  }
}

void RecordingServer::SetStepped(bool stepped) {
  std::lock_guard<std::mutex> lock(mutex_);
  stepped_ = stepped;
}

bool RecordingServer::WaitForHeld(std::size_t count, std::chrono::milliseconds maxWait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Late answers still waiting from earlier frames count too, not just new arrivals.
  return heldChanged_.wait_for(lock, maxWait, [&] { return held_.size() >= count; });
}

void RecordingServer::Trace(const std::string& text) {
  // A 64-bit FNV-1a hash, in which the order of the characters matters. The newline added after
  // each text keeps "ab" then "c" apart from "a" then "bc".
  for (const char c : text) trace_ = (trace_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  trace_ = (trace_ ^ '\n') * 0x100000001b3ull;
}

std::uint64_t RecordingServer::TraceHash() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

void RecordingServer::DecideHeld(std::uint64_t frame) {
  std::vector<std::shared_ptr<Held>> fresh;
  for (const auto& entry : held_) {
    if (!entry->decided) fresh.push_back(entry);
  }
  // Arrival order depends on thread timing, and Answer changes the player, so the requests are
  // sorted by their text before any is decided.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const auto& a, const auto& b) { return a->identity < b->identity; });
  for (const auto& entry : fresh) {
    const bool probe = entry->request.method == "GET" && entry->request.path == "/";
    const Fault fault = probe ? Fault::None : ChooseFault(entry->request);
    int lateBy = 0;
    entry->answer = Answer(entry->request, fault, &lateBy);
    entry->decided = true;
    // Decided at frame 10 with lateBy 4, an answer is due at frame 14, though its upload is
    // applied at frame 10.
    entry->due = frame + static_cast<std::uint64_t>(lateBy);
    Trace("decide " + std::to_string(frame) + " " + FaultName(fault) + " " + entry->identity);
  }
}

void RecordingServer::Release(std::list<std::shared_ptr<Held>>::iterator entry, std::uint64_t frame) {
  // Traced before the erase, which ends the iterator's validity.
  Trace("answer " + std::to_string(frame) + " " + (*entry)->identity);
  (*entry)->released = true;
  held_.erase(entry);
  heldChanged_.notify_all();
}

bool RecordingServer::ReleaseNextDue(std::uint64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  DecideHeld(frame);
  auto next = held_.end();
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->due > frame) continue;
    // Takes the earliest due, then the smallest text, so arrival order has no say. At frame 12,
    // with answers due at 10, 12 and 14, the one due at 10 goes first and 14 is passed over.
    // Callers repeat the call to get the rest.
    if (next == held_.end() ||
        std::tie((*it)->due, (*it)->identity) < std::tie((*next)->due, (*next)->identity)) {
      next = it;
    }
  }
  if (next == held_.end()) return false;
  Release(next, frame);
  return true;
}

void RecordingServer::ReleaseAll(std::uint64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  DecideHeld(frame);
  // Same order as ReleaseNextDue, but due frames are not waited for.
  held_.sort([](const auto& a, const auto& b) {
    return std::tie(a->due, a->identity) < std::tie(b->due, b->identity);
  });
  while (!held_.empty()) Release(held_.begin(), frame);
}

bool RecordingServer::Apply(const RecordedRequest& request, bool fake) {
  const std::string date = Field(request, "lastUpdate");
  // Returns whether the upload may change the player; a fake one is only noted, under its kind and
  // values, such as "progress" and "3|2=1,0".
  auto confirm = [&](const std::string& kind, const std::string& key) {
    if (fake) fakes_.insert({kind, key});
    return !fake;
  };
  bool apply = false;
  if (request.path == "/fenda/saveProgress") {
    const std::string key = Field(request, "slotId") + "|" + Field(request, "course");
    const std::string values = Field(request, "success") + "," + Field(request, "comodines");
    apply = confirm("progress", key + "=" + values);
    // An older upload leaves the row alone yet is still answered as a success. A new row has an
    // empty date, the oldest, so its first upload passes.
    if (apply && NotOlder(date, player_.progressDate[key])) {
      player_.progress[key] = {std::stoi(Field(request, "success")), std::stoi(Field(request, "comodines"))};
      player_.progressDate[key] = date;
      player_.fromOtherDevice.erase("progress:" + key);
    }
  } else if (request.path == "/fenda/saveAvatarElement") {
    apply = confirm("item", Field(request, "idCostumeItem"));
    // Needs no date check, since adding an item twice changes nothing.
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
    // Known, but it changes nothing, not even lastUpdate.
    return true;
  } else {
    return false;
  }
  // Moves only forward or stays, so a delayed old upload cannot set it back.
  if (apply && NotOlder(date, player_.lastUpdate)) player_.lastUpdate = date;
  return true;
}

std::string RecordingServer::AllDataJson() const {
  std::string progress;
  for (const auto& [key, values] : player_.progress) {
    const auto bar = key.find('|');
    if (!progress.empty()) progress += ",";
    // The key "3|2" is split into slotId "3", quoted, and course 2, written bare, so the course
    // must be a number for the JSON to parse.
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
