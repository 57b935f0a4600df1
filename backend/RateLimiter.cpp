/*
 * Keeps a queue of event times per key and judges by its length whether one more event fits. The
 * public methods take mutex_ and then call Prune and Add, which must not lock it again because
 * std::mutex is not recursive. Times are read under the lock and appended, so the oldest is at the
 * front and expiry only has to look there.
 */
#include "backend/RateLimiter.h"

namespace tavol_backend {

namespace {
// Bounded memory: keys whose events have all passed are dropped once the map grows this large.
constexpr std::size_t kPruneAt = 100000;
}  // namespace

RateLimiter::RateLimiter(int limit, std::chrono::seconds window, Clock clock)
    : limit_(limit), window_(window), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// An event exactly window_ old no longer counts: with 60 seconds, one from second 0 is gone at
// second 60.
void RateLimiter::Prune(Events& events, std::chrono::steady_clock::time_point now) {
  while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

void RateLimiter::Add(const std::string& key, std::chrono::steady_clock::time_point now) {
  events_[key].push_back(now);
  if (events_.size() > kPruneAt) {
    for (auto i = events_.begin(); i != events_.end();) {
      Prune(i->second, now);
      i = i->second.empty() ? events_.erase(i) : std::next(i);
    }
  }
}

bool RateLimiter::TryAcquire(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (const auto it = events_.find(key); it != events_.end()) {
    Prune(it->second, now);
    // With a limit of 3, three unexpired events refuse the fourth, which leaves no trace in the
    // queue.
    if (static_cast<int>(it->second.size()) >= limit_) return false;
  } else if (limit_ <= 0) {
    return false;
  }
  Add(key, now);
  return true;
}

void RateLimiter::Release(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = events_.find(key);
  if (it == events_.end()) return;
  if (!it->second.empty()) it->second.pop_back();
  if (it->second.empty()) events_.erase(it);
}

bool RateLimiter::Allowed(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = events_.find(key);
  if (it == events_.end()) return limit_ > 0;
  Prune(it->second, clock_());
  if (it->second.empty()) {
    events_.erase(it);
    return limit_ > 0;
  }
  return static_cast<int>(it->second.size()) < limit_;
}

void RateLimiter::Record(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // There is no limit check here, so the queue can grow past limit_.
  if (const auto it = events_.find(key); it != events_.end()) Prune(it->second, now);
  Add(key, now);
}

void RateLimiter::Clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

}  // namespace tavol_backend
