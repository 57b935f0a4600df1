#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// A few threads for work that touches nothing of the world (decoding a picture from bytes it was handed).
// Jobs run in the order given; each hands back a future. The destructor runs the jobs still queued and
// joins the threads, so no job outlives the pool. Threads are started with the first job.
class WorkerPool {
 public:
  // `threads` 0 takes the machine's cores, at most four. `onThreadEnd` runs on each thread as it ends
  // (to free what libraries keep per thread).
  explicit WorkerPool(std::size_t threads = 0, std::function<void()> onThreadEnd = {});
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  template <class F>
  auto Submit(F job) -> std::shared_future<decltype(job())> {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::shared_future<Result> result = task->get_future().share();
    Push([task] { (*task)(); });
    return result;
  }

  std::size_t threadCount() const { return wanted_; }

 private:
  void Push(std::function<void()> job);
  void Work();

  std::size_t wanted_;
  std::function<void()> onThreadEnd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace engine
