#include "backend/RateLimiter.h"

namespace tavol_backend {

RateLimiter::RateLimiter(int limit, std::chrono::seconds window, Clock clock)
    : limit_(limit), window_(window), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void RateLimiter::Prune(std::deque<std::chrono::steady_clock::time_point>& events,
                        std::chrono::steady_clock::time_point now) {
  while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

bool RateLimiter::Allowed(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = events_.find(key);
  if (it == events_.end()) return true;
  Prune(it->second, clock_());
  if (it->second.empty()) {
    events_.erase(it);
    return true;
  }
  return static_cast<int>(it->second.size()) < limit_;
}

void RateLimiter::Record(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto& events = events_[key];
  const auto now = clock_();
  Prune(events, now);
  events.push_back(now);
  // Bounded memory: old keys are dropped once the map grows large.
  if (events_.size() > 100000) {
    for (auto i = events_.begin(); i != events_.end();) {
      Prune(i->second, now);
      i = i->second.empty() ? events_.erase(i) : std::next(i);
    }
  }
}

void RateLimiter::Clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

}  // namespace tavol_backend
