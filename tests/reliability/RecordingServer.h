#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestHttpServer.h"

namespace reliability {

// What a request meets on its way through the fault-injecting front of the server.
enum class Fault {
  None,            // applied, answered with success
  Status500,       // not applied, answered 500
  Drop,            // not applied, connection closed without an answer
  DropAfterApply,  // applied, connection closed without an answer (the answer was lost)
  Garbage,         // not applied, answered 200 with a body that is not JSON
  FakeSuccess,     // not applied, answered with success (a proxy that lies)
  LateAnswer,      // applied, answered with success after a delay (answers arrive out of order)
  Count
};
const char* FaultName(Fault fault);

// The player as the server holds it.
struct ServerPlayer {
  std::string lastUpdate;                               // the newest date received
  std::map<std::string, std::pair<int, int>> progress;  // "slot|course" -> stars, jokers
  std::map<std::string, std::string> progressDate;      // "slot|course" -> date of the stored row
  std::set<std::string> items;                          // won costume items
  int robotScore = 0;
  std::string robotDate;
  std::string name;
  std::string nameDate;
  // What the other device wrote and no upload of this device has replaced since ("progress:slot|course",
  // "robot").
  std::set<std::string> fromOtherDevice;
};

// A small server of the game's protocol for one player ("S-1" of project "proj"), on loopback, that keeps
// the player's state the way a careful server would (a row is replaced only by an upload at least as new
// as the stored one) and injects faults, chosen from a seed and the request itself so that a run can be
// replayed. Requests arrive on the server's threads; everything here is locked.
//
// Stepped mode makes a run independent of real time: every request is held on arrival until the test
// releases its answer (ReleaseNextDue), so the test decides, frame by frame and in an order that depends
// only on the requests themselves, which answers the game gets. A late answer is then held for a few
// frames instead of a real delay, and every answer closes its connection, so no connection is reused and
// a dropped one is never retried by the client behind the test's back.
class RecordingServer {
 public:
  RecordingServer();
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;
  std::string BaseUrl() const { return http_.BaseUrl(); }

  // Stepped mode (before the first request).
  void SetStepped(bool stepped);
  // Waits (real time, at most `maxWait`) until at least `count` requests are held; false when they did
  // not all arrive.
  bool WaitForHeld(std::size_t count, std::chrono::milliseconds maxWait) const;
  // Decides every newly held request (fault, and the frame its answer is due) in the order of the
  // requests' own text, then releases the answer of one request due by `frame`; false when none is due.
  bool ReleaseNextDue(std::uint64_t frame);
  // The game went away: whatever is held is decided and answered now (the answers reach nobody).
  void ReleaseAll(std::uint64_t frame);
  // A digest of every decision and release so far, in order: equal for two runs that went alike.
  std::uint64_t TraceHash() const;

  // Starts a run: the player as given, faults with probability `faultRate` (0: none) from `seed`.
  void Reset(ServerPlayer player, std::uint64_t seed, double faultRate);
  void SetFaultRate(double faultRate);
  ServerPlayer Player() const;
  // Another device changes the player on the server, with a date newer than any before.
  void OtherDeviceWrites(const std::string& date, const std::string& slotKey, std::pair<int, int> progress,
                         const std::string& item, int robotScore);

  // What a fake success confirmed without applying, for the invariant: kind ("progress", "item", "name",
  // "robot") and key to the values confirmed.
  std::set<std::pair<std::string, std::string>> FakeConfirmations() const;
  std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> FaultCounts() const;
  std::uint64_t Requests() const;
  // Waits (real time, at most `maxWait`) until no request has arrived for `quiet`: requests a stopped
  // game had already sent can still reach the server a moment later.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds maxWait) const;

 private:
  struct Held {
    testsupport::RecordedRequest request;
    std::string identity;
    bool decided = false;
    std::uint64_t due = 0;
    bool released = false;
    testsupport::TestHttpResponse answer;
  };
  testsupport::TestHttpResponse Handle(const testsupport::RecordedRequest& request);
  testsupport::TestHttpResponse HoldUntilReleased(const testsupport::RecordedRequest& request);
  // Chooses the fault and applies the request; `lateBy` receives the frames a late answer waits.
  testsupport::TestHttpResponse Answer(const testsupport::RecordedRequest& request, Fault fault, int* lateBy);
  void DecideHeld(std::uint64_t frame);
  void Release(std::list<std::shared_ptr<Held>>::iterator entry, std::uint64_t frame);
  void Trace(const std::string& text);
  Fault ChooseFault(const testsupport::RecordedRequest& request);
  // Applies an upload; returns false for a request this server does not know.
  bool Apply(const testsupport::RecordedRequest& request, bool fake);
  std::string AllDataJson() const;

  mutable std::mutex mutex_;
  ServerPlayer player_;
  std::uint64_t seed_ = 0;
  double faultRate_ = 0;
  std::map<std::string, int> seen_;
  std::set<std::pair<std::string, std::string>> fakes_;
  std::array<std::uint64_t, static_cast<std::size_t>(Fault::Count)> faultCounts_{};
  std::uint64_t requests_ = 0;
  std::chrono::steady_clock::time_point lastRequest_ = std::chrono::steady_clock::now();
  bool stepped_ = false;
  bool closing_ = false;
  std::list<std::shared_ptr<Held>> held_;
  mutable std::condition_variable heldChanged_;
  std::uint64_t trace_ = 0xcbf29ce484222325ull;
  testsupport::TestHttpServer http_;
};

}  // namespace reliability
