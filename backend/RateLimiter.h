#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tavol_backend {

// Counts events per key in a sliding window: at most `limit` within `window`. Thread-safe; the clock can
// be replaced by tests.
class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  RateLimiter(int limit, std::chrono::seconds window, Clock clock = {});

  // Counts an attempt and answers whether it is within the limit, in one locked step, so that parallel
  // attempts can never overrun the limit. An attempt over the limit is not counted. An attempt that turns
  // out not to matter (a success) is given back with Release.
  bool TryAcquire(const std::string& key);
  // Gives back one attempt counted by TryAcquire (the newest of the key's).
  void Release(const std::string& key);

  // Whether another event for the key is still allowed (does not count one).
  bool Allowed(const std::string& key);
  void Record(const std::string& key);
  void Clear(const std::string& key);

 private:
  using Events = std::deque<std::chrono::steady_clock::time_point>;
  void Prune(Events& events, std::chrono::steady_clock::time_point now);
  void Add(const std::string& key, std::chrono::steady_clock::time_point now);  // mutex_ held

  int limit_;
  std::chrono::seconds window_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Events> events_;
};

}  // namespace tavol_backend
