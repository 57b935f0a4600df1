/*
 * Runs each change as a callback and sorts its outcome by the exception it throws. Save first
 * tries the waiting changes and runs the new one only if none is left, which keeps the order of
 * writing.
 */
#include "app/storage/SaveRetryQueue.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <utility>

#include "engine/core/Log.h"

namespace Tavol_Storage {

bool SaveRetryQueue::IsPassing(const std::exception& error) {
  const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
  if (sqlite == nullptr) return false;
  // The low byte is the primary code: the extended busy code 517 is 2 * 256 + 5, and 517 & 0xff
  // gives 5, SQLITE_BUSY.
  switch (sqlite->getErrorCode() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

SaveRetryQueue::Outcome SaveRetryQueue::Attempt(const Entry& entry) {
  try {
    entry.write();
    return Outcome::Written;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e);
    lastErrorCode_ = sqlite != nullptr ? (sqlite->getErrorCode() & 0xff) : 0;
    if (IsPassing(e)) return Outcome::Kept;
    engine::Log::Error("[StorageManager] ERROR: No se ha podido guardar " + entry.what +
                       " y no se reintenta: " + lastError_);
    return Outcome::Dropped;
  }
}

bool SaveRetryQueue::Retry() {
  while (!waiting_.empty()) {
    if (Attempt(waiting_.front()) == Outcome::Kept) return false;
    // Reached for written and dropped changes alike; a kept one returned above and stays at the
    // front.
    waiting_.pop_front();
  }
  return true;
}

SaveRetryQueue::Outcome SaveRetryQueue::Save(std::string what, Write write) {
  Entry entry{std::move(what), std::move(write)};
  if (!Retry()) {
    waiting_.push_back(std::move(entry));
    return Outcome::Kept;
  }
  const Outcome outcome = Attempt(entry);
  // The queue is empty at this point, so this change becomes its first entry.
  if (outcome == Outcome::Kept) waiting_.push_back(std::move(entry));
  return outcome;
}

std::vector<std::string> SaveRetryQueue::Waiting() const {
  std::vector<std::string> names;
  names.reserve(waiting_.size());
  for (const Entry& entry : waiting_) names.push_back(entry.what);
  return names;
}

}  // namespace Tavol_Storage
