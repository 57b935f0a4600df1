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

  // Whether another event for the key is still allowed (does not count one).
  bool Allowed(const std::string& key);
  void Record(const std::string& key);
  void Clear(const std::string& key);

 private:
  void Prune(std::deque<std::chrono::steady_clock::time_point>& events,
             std::chrono::steady_clock::time_point now);

  int limit_;
  std::chrono::seconds window_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> events_;
};

}  // namespace tavol_backend
