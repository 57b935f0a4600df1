#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Tavol_Storage {

// Local changes that the database refused for a reason that passes (locked by another program past the
// busy time-out, read-only, full, a failing disk) wait here in memory, in the order they were made, and
// are written again later, so that nothing is lost once the database can be written again. While one
// waits, later changes queue behind it: written in order, a later state is never overwritten by an
// earlier one. A change refused for any other reason (a broken statement, a damaged file) cannot succeed
// later: it is reported and dropped, so it never holds the changes behind it.
class SaveRetryQueue {
 public:
  using Write = std::function<void()>;

  // What happened to one change.
  enum class Outcome {
    Written,  // written now
    Kept,     // kept in memory, to be written again later
    Dropped,  // refused for good; `lastError()` says why
  };

  // Writes the waiting changes (oldest first), then `write`. When one of them is refused for a passing
  // reason, it and everything after it, `write` included, stay waiting.
  Outcome Save(std::string what, Write write);
  // Writes the waiting changes in order, stopping at the first one refused again. True when none is left.
  bool Retry();

  bool empty() const { return waiting_.empty(); }
  std::size_t size() const { return waiting_.size(); }
  // What the waiting changes are, oldest first.
  std::vector<std::string> Waiting() const;
  // The last refusal's reason, and its SQLite result code (primary code; 0 when it was not SQLite's).
  const std::string& lastError() const { return lastError_; }
  int lastErrorCode() const { return lastErrorCode_; }
  // Forgets every waiting change (what a clean exit that still cannot write does, after saying so).
  void Clear() { waiting_.clear(); }

  // True for the SQLite errors that may go away by themselves: busy, locked, read-only, full, I/O,
  // cannot open, no permission.
  static bool IsPassing(const std::exception& error);

 private:
  struct Entry {
    std::string what;
    Write write;
  };
  // Runs one change: Written, Kept (passing refusal) or Dropped.
  Outcome Attempt(const Entry& entry);

  std::deque<Entry> waiting_;
  std::string lastError_;
  int lastErrorCode_ = 0;
};

}  // namespace Tavol_Storage
