/*
 * Runs queued jobs on threads created on demand, with one mutex guarding the queue and the stop
 * flag. Push adds a job and wakes a worker; the destructor sets the flag, and each worker leaves
 * once it finds the queue empty.
 */
#include "engine/core/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace engine {

WorkerPool::WorkerPool(std::size_t threads, std::function<void()> onThreadEnd)
    : wanted_(threads != 0 ? threads : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4)),
      onThreadEnd_(std::move(onThreadEnd)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Push(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    // Grows only while queued jobs outnumber threads: the first job starts one thread, and a
    // second job starts another only if both are still queued.
    if (threads_.size() < wanted_ && threads_.size() < queue_.size()) {
      threads_.emplace_back([this] { Work(); });
    }
  }
  wake_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {  // stopping, and nothing left to run
        lock.unlock();
        if (onThreadEnd_) onThreadEnd_();
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so other workers can take jobs meanwhile.
    job();
  }
}

}  // namespace engine
