#include "engine/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace {

// Many more jobs than threads: each runs once and hands back its own result; jobs still queued when the
// pool goes away run before its destructor returns; each thread runs the end hook as it ends.
TEST(WorkerPool, EveryJobRunsOnceAndQueuedJobsFinishBeforeThePoolGoes) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    std::atomic<int> runs{0};
    std::atomic<std::size_t> ended{0};
    std::vector<std::shared_future<int>> results;
    {
      engine::WorkerPool pool(threads, [&ended] { ++ended; });
      EXPECT_EQ(pool.threadCount(), threads);
      for (int i = 0; i < 200; ++i) {
        results.push_back(pool.Submit([i, &runs] {
          ++runs;
          return i * i;
        }));
      }
    }
    EXPECT_EQ(runs.load(), 200) << threads;
    // Each thread that was started ran the end hook once.
    EXPECT_GE(ended.load(), 1u);
    EXPECT_LE(ended.load(), threads);
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(results[static_cast<std::size_t>(i)].wait_for(std::chrono::seconds(0)),
                std::future_status::ready);
      EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i);
    }
  }
  engine::WorkerPool unused;  // never started a thread; goes away at once
  EXPECT_GE(unused.threadCount(), 1u);
}

}  // namespace
