#pragma once

// Clients on plain sockets that a server meets besides the game: a status probe on fresh connections, and
// slow or hostile ones (header lines dripping in, idle keep-alive connections, multi-range requests,
// oversized bodies, a burst of registrations).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace classroom {

// One answer read from a connection that the request asked to close.
struct RawAnswer {
  int status = 0;    // 0 when no status line arrived
  std::string head;  // status line and headers
  std::string body;
  bool closedEarly = false;  // the server closed (or reset) before sending a status line
  bool timedOut = false;
  double ms = 0;     // from connecting to the end of the answer
  int Code() const;  // the body's JSON "CODE", 0 when none
};

// Connects to 127.0.0.1:port, sends `request` ("Connection: close" in it) and reads until the server
// closes, at most `seconds`.
RawAnswer RawExchange(int port, const std::string& request, double seconds);

// "GET /" on a new connection every `everySeconds`, from Start to Stop, as a device's start-up probe.
class StatusProbe {
 public:
  StatusProbe(int port, double everySeconds) : port_(port), every_(everySeconds) {}
  ~StatusProbe() { Stop(); }
  StatusProbe(const StatusProbe&) = delete;
  StatusProbe& operator=(const StatusProbe&) = delete;
  void Start();
  void Stop();
  // After Stop.
  const std::vector<RawAnswer>& answers() const { return answers_; }

 private:
  int port_;
  double every_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::vector<RawAnswer> answers_;
  std::jthread thread_;  // last: joined before the rest goes
};

class HostileClients {
 public:
  struct Options {
    int drippers = 40;  // connections sending one header line every `dripSeconds`, never ending
    double dripSeconds = 0.5;
    int idle = 300;               // keep-alive connections left idle after one request
    int registrations = 40;       // "users/registerFromApp" all at once, when started
    std::string project;          // of the registrations
    std::string rangeFile;        // a /content/ path asked for with several ranges, again and again
    double repeatSeconds = 0.25;  // pause between multi-range requests, and between oversized bodies
  };
  struct Report {
    int dripConnections = 0;  // opened in all (a server that closes them sees them come back)
    int idleConnections = 0;
    std::vector<RawAnswer> multiRange;
    std::vector<RawAnswer> oversized;
    std::vector<RawAnswer> registrations;
  };

  HostileClients(int port, Options options);
  ~HostileClients() { Stop(); }
  HostileClients(const HostileClients&) = delete;
  HostileClients& operator=(const HostileClients&) = delete;

  void Start();
  // Waits until every dripping and idle connection has been opened and has sent its bytes; false when
  // that has not happened within `seconds`.
  bool WaitInPlace(double seconds);
  // Waits until the server has closed every dripping connection at least once (its deadline for a
  // request's head) and they have come back; false when that has not happened within `seconds`.
  bool WaitForDripsCut(double seconds);
  void Stop();
  // After Stop.
  const Report& report() const { return report_; }

 private:
  void Drip();
  void Idle();
  void Repeat(bool multiRange);
  void Register(int index);
  bool Stopping();
  // Waits up to `seconds`; false once Stop has been called.
  bool Pause(double seconds);

  int port_;
  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  int dripInPlace_ = 0;
  int dripOpened_ = 0;
  int idleInPlace_ = 0;
  Report report_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace classroom
