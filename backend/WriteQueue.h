#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavol_backend {

// What a store's writer connection does for the write queue. Every call comes from the queue's own thread.
class WriteTarget {
 public:
  // How a failure counts.
  enum class Failure {
    Change,  // this change alone failed: it is rolled back to its savepoint, the others go on
    Retry,   // the batch's transaction is lost (deadlock, serialization, a broken connection): its changes
             // run again one by one, each in a transaction of its own
    Batch,   // the transaction is lost for good: every caller of the batch receives the error
  };

  virtual ~WriteTarget() = default;
  virtual void Begin() = 0;
  virtual void Savepoint() = 0;
  virtual void ReleaseSavepoint() = 0;
  virtual void RollbackToSavepoint() = 0;
  virtual void Commit() = 0;
  // Ends whatever transaction is open without keeping anything. Never throws.
  virtual void Abandon() noexcept = 0;
  virtual Failure Classify(const std::exception_ptr& error) = 0;
  // The error its caller receives (the store's StoreError with the database's reason).
  virtual std::exception_ptr CallerError(const std::exception_ptr& error) = 0;
};

// The changes of many threads, committed together by one writer thread (group commit): it takes everything
// queued, opens one transaction, runs each change inside a savepoint of its own (a change that fails is
// rolled back alone and its caller receives its error), commits, and only then answers each caller. A
// caller is never answered before the commit that holds its change; a change runs once per transaction
// attempt and is kept by at most one of them.
class WriteQueue {
 public:
  explicit WriteQueue(WriteTarget& target);
  // Runs what is still queued, then stops the thread. The target must outlive the queue.
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Runs the body on the writer thread in the next batch and waits for that batch's commit; returns the
  // body's result or throws its error (or the batch's).
  template <class F>
  auto Run(F&& body) -> decltype(body()) {
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
      Submit([&] { body(); });
    } else {
      std::optional<Result> result;
      Submit([&] { result.emplace(body()); });
      return std::move(*result);
    }
  }

  // Transactions committed so far (a probe for tests and measurements).
  std::uint64_t commits() const { return commits_.load(std::memory_order_relaxed); }
  // Changes handed in and not yet answered.
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  struct Pending {
    std::function<void()> change;
    std::exception_ptr error;
    bool done = false;  // guarded by mutex_
    std::condition_variable answered;
  };

  void Submit(std::function<void()> change);
  void Loop();
  void CommitBatch(const std::vector<Pending*>& batch);
  void RunAlone(Pending& pending);

  WriteTarget& target_;
  std::atomic<std::uint64_t> commits_{0};
  std::mutex mutex_;
  std::condition_variable work_;
  std::vector<Pending*> queue_;  // guarded by mutex_
  std::size_t waiting_ = 0;      // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  std::thread thread_;           // last: starts once everything above exists
};

}  // namespace tavol_backend
