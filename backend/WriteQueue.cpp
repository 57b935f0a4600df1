#include "backend/WriteQueue.h"

namespace tavol_backend {

WriteQueue::WriteQueue(WriteTarget& target) : target_(target), thread_([this] { Loop(); }) {}

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void WriteQueue::Submit(std::function<void()> change) {
  Pending pending;
  pending.change = std::move(change);
  std::unique_lock lock(mutex_);
  queue_.push_back(&pending);
  ++waiting_;
  if (queue_.size() == 1) work_.notify_one();
  pending.answered.wait(lock, [&] { return pending.done; });
  lock.unlock();
  if (pending.error) std::rethrow_exception(pending.error);
}

void WriteQueue::Loop() {
  std::vector<Pending*> batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    batch.clear();
    batch.swap(queue_);
    lock.unlock();
    CommitBatch(batch);
    lock.lock();
    // Each caller is answered under the lock, so none returns (and ends its Pending) before its turn.
    for (Pending* p : batch) {
      p->done = true;
      --waiting_;
      p->answered.notify_one();
    }
  }
}

void WriteQueue::RunAlone(Pending& pending) {
  // A transaction lost to a deadlock or a broken connection is tried again; the target says when trying
  // again is no use (a new connection that breaks too, a commit whose outcome is unknown).
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    try {
      target_.Begin();
      pending.change();
      target_.Commit();
      commits_.fetch_add(1, std::memory_order_relaxed);
      pending.error = nullptr;
      return;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      target_.Abandon();
      if (target_.Classify(error) == WriteTarget::Failure::Retry && attempt < kAttempts) continue;
      pending.error = target_.CallerError(error);
      return;
    }
  }
}

void WriteQueue::CommitBatch(const std::vector<Pending*>& batch) {
  if (batch.size() == 1) {
    RunAlone(*batch.front());
    return;
  }
  std::exception_ptr lost;  // what ended the batch's transaction, if anything did
  try {
    target_.Begin();
  } catch (...) {
    lost = std::current_exception();
  }
  for (auto it = batch.begin(); !lost && it != batch.end(); ++it) {
    Pending& p = **it;
    try {
      target_.Savepoint();
    } catch (...) {
      lost = std::current_exception();
      break;
    }
    try {
      p.change();
      target_.ReleaseSavepoint();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (target_.Classify(error) != WriteTarget::Failure::Change) {
        lost = error;
        break;
      }
      try {
        target_.RollbackToSavepoint();
      } catch (...) {
        lost = std::current_exception();
        break;
      }
      p.error = target_.CallerError(error);
    }
  }
  if (!lost) {
    try {
      target_.Commit();
      commits_.fetch_add(1, std::memory_order_relaxed);
      return;
    } catch (...) {
      lost = std::current_exception();
    }
  }
  // Nothing of the batch is kept.
  target_.Abandon();
  if (target_.Classify(lost) == WriteTarget::Failure::Retry) {
    // One at a time, so one bad change cannot fail the others again.
    for (Pending* p : batch) RunAlone(*p);
    return;
  }
  const std::exception_ptr error = target_.CallerError(lost);
  for (Pending* p : batch) p->error = error;
}

}  // namespace tavol_backend
