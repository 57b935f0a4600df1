#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetFetcher.h"
#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

using engine::AssetCache;
using engine::AssetEntry;
using engine::AssetFetcher;
using engine::FetchJob;
using engine::LogCapture;
using engine::LogLevel;
using JobPtr = std::shared_ptr<const FetchJob>;

std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return bytes;
}

std::size_t CountFiles(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) ++count;
  }
  return count;
}

// Waits (on real threads, so with a generous limit) for something a worker does.
bool WaitFor(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// A folder source, and caches to copy it into.
class AssetFetcherTest : public ::testing::Test {
 protected:
  AssetEntry Add(const std::string& key, const std::string& bytes) {
    AssetEntry entry;
    entry.key = key;
    entry.type = "Blob";
    entry.file = "files/" + key;
    entry.size = bytes.size();
    entry.sha256 = engine::Sha256::Of(bytes);
    EXPECT_TRUE(engine::WriteWholeFileAtomic(dir / "source" / entry.file, bytes));
    return entry;
  }

  std::unique_ptr<AssetFetcher> Fetcher(AssetCache& cache, bool realTime, int copyPolls = 2,
                                        std::size_t threads = 0) {
    AssetFetcher::Options options;
    options.realTime = realTime;
    options.copyPolls = copyPolls;
    options.copyThreads = threads;
    return std::make_unique<AssetFetcher>(engine::AssetSource::FromLocation((dir / "source").string()), cache,
                                          options);
  }

  testsupport::TempDir dir;
};

// In virtual time each copy is done at its fixed poll, whatever its worker takes (the large file is far
// from copied when its poll comes, so that poll waits for it), exactly once, and two runs agree poll for
// poll. Asking again for a file on its way joins its job.
TEST_F(AssetFetcherTest, VirtualTimeCopiesAreDoneOnceAtTheirFixedPoll) {
  std::vector<AssetEntry> first{Add("large", Bytes(6u << 20, 1))};
  for (int i = 0; i < 12; ++i) first.push_back(Add("a" + std::to_string(i), Bytes(3000 + i, 10 + i)));
  std::vector<AssetEntry> second;
  for (int i = 0; i < 12; ++i) second.push_back(Add("b" + std::to_string(i), Bytes(5000 + i, 40 + i)));

  const auto run = [&](const std::string& cacheName) {
    AssetCache cache(dir / cacheName);
    auto fetcher = Fetcher(cache, false, 3);
    std::vector<JobPtr> jobs;
    for (const AssetEntry& entry : first) jobs.push_back(fetcher->Fetch(entry));
    fetcher->Poll();
    for (const AssetEntry& entry : second) jobs.push_back(fetcher->Fetch(entry));
    EXPECT_EQ(fetcher->Fetch(first[0]), jobs[0]);
    EXPECT_EQ(fetcher->Fetch(second[3]), jobs[first.size() + 3]);
    std::vector<int> donePoll(jobs.size(), -1);
    for (int poll = 2; poll <= 6; ++poll) {
      fetcher->Poll();
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (donePoll[i] >= 0) {
          EXPECT_TRUE(jobs[i]->done);  // never undone
        } else if (jobs[i]->done) {
          donePoll[i] = poll;
          EXPECT_TRUE(jobs[i]->ok) << jobs[i]->entry.key << ": " << jobs[i]->error;
          EXPECT_EQ(jobs[i]->received, jobs[i]->entry.size);
          EXPECT_TRUE(cache.Contains(jobs[i]->entry));
          EXPECT_TRUE(cache.VerifiedUnchanged(jobs[i]->entry));
        } else {
          EXPECT_FALSE(cache.Contains(jobs[i]->entry)) << jobs[i]->entry.key;
        }
      }
    }
    EXPECT_EQ(fetcher->InFlight(), 0u);
    EXPECT_EQ(CountFiles(dir / cacheName / "tmp"), 0u);
    EXPECT_EQ(CountFiles(dir / cacheName / "objects"), first.size() + second.size());
    return donePoll;
  };
  const std::vector<int> one = run("cache1");
  const std::vector<int> two = run("cache2");
  EXPECT_EQ(one, two);
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], i < first.size() ? 3 : 4) << i;
}

// In real time a copy is done at a poll after its worker ended; until then the file, even once moved into
// place by the worker, counts as missing.
TEST_F(AssetFetcherTest, RealTimeCopyCountsAsMissingUntilThePollThatDeliversIt) {
  const AssetEntry entry = Add("one", Bytes(200000, 3));
  AssetCache cache(dir / "cache");
  auto fetcher = Fetcher(cache, true);
  const JobPtr job = fetcher->Fetch(entry);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(cache.PathFor(entry)); }));
  EXPECT_FALSE(cache.Contains(entry));
  EXPECT_FALSE(job->done);
  ASSERT_TRUE(WaitFor([&] {
    fetcher->Poll();
    return job->done;
  }));
  EXPECT_TRUE(job->ok);
  EXPECT_TRUE(cache.Contains(entry));
  EXPECT_TRUE(cache.VerifiedUnchanged(entry));
  EXPECT_EQ(fetcher->InFlight(), 0u);
}

// A copy that cannot be made, or whose bytes are not the manifest's, is done at its poll with the reason
// and one log line, and nothing of it reaches the cache.
TEST_F(AssetFetcherTest, FailedCopiesAreReportedOnceAndNeverCommitted) {
  struct Case {
    const char* name;
    std::function<void(AssetEntry& entry, const std::filesystem::path& cache)> spoil;
    std::string error;
  };
  const Case cases[] = {
      {"source file missing",
       [](AssetEntry& entry, const std::filesystem::path&) { entry.file = "files/nowhere"; },
       "falta el fichero"},
      {"other bytes of the same size",
       [this](AssetEntry& entry, const std::filesystem::path&) {
         engine::WriteWholeFileAtomic(dir / "source" / entry.file, Bytes(entry.size, 99));
       },
       "el hash no coincide"},
      {"one byte longer than the manifest says",
       [](AssetEntry& entry, const std::filesystem::path&) { entry.size -= 1; },
       "tamano incorrecto (4000 en vez de 3999)"},
      {"temporary folder unwritable",
       [](AssetEntry&, const std::filesystem::path& cache) {
         std::filesystem::remove_all(cache / "tmp");
         engine::WriteWholeFileAtomic(cache / "tmp", "not a folder");
       },
       "no se puede escribir en la cache"},
      {"object folder unwritable",
       [](AssetEntry& entry, const std::filesystem::path& cache) {
         engine::WriteWholeFileAtomic(cache / "objects" / entry.sha256.substr(0, 2), "not a folder");
       },
       "no se puede escribir en la cache"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path cacheFolder = dir / ("cache" + std::to_string(n));
    AssetEntry entry = Add("file" + std::to_string(n++), Bytes(4000, 7));
    AssetCache cache(cacheFolder);
    c.spoil(entry, cacheFolder);
    auto fetcher = Fetcher(cache, false);
    LogCapture log;
    const JobPtr job = fetcher->Fetch(entry);
    fetcher->Poll();
    EXPECT_FALSE(job->done);
    fetcher->Poll();
    ASSERT_TRUE(job->done);
    fetcher->Poll();
    EXPECT_FALSE(job->ok);
    EXPECT_NE(job->error.find(c.error), std::string::npos) << job->error;
    int lines = 0;
    for (const engine::LogEntry& line : log.Entries()) {
      if (line.level == LogLevel::Error && line.text.find("No se ha podido descargar el asset: " + entry.key +
                                                          " (" + c.error) != std::string::npos)
        ++lines;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(cache.Contains(entry));
    EXPECT_FALSE(std::filesystem::is_regular_file(cache.PathFor(entry)));
    if (std::filesystem::is_directory(cacheFolder / "tmp")) {
      EXPECT_EQ(CountFiles(cacheFolder / "tmp"), 0u);
    }
    EXPECT_EQ(fetcher->InFlight(), 0u);
  }
}

// A fetcher that goes away while copies run takes them with it: the copy on its way stops at its next
// block, the queued ones never start, no temporary file is left, and whatever reached the cache is whole.
TEST_F(AssetFetcherTest, DestroyedMidCopyQueuedCopiesGiveUpAndNoTemporaryIsLeft) {
  // The one worker's first copy reads a pipe that gives bytes only as the test writes them (and never an
  // end), so it is running, and every other copy is queued behind it, when the fetcher is destroyed.
  std::filesystem::create_directories(dir / "source" / "files");
  const std::filesystem::path pipe = dir / "source" / "files" / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);  // so the worker's open does not wait
  ASSERT_GE(writer, 0);
  AssetEntry piped;
  piped.key = "pipe";
  piped.type = "Blob";
  piped.file = "files/pipe";
  piped.size = 10;
  piped.sha256 = engine::Sha256::Of("0123456789");
  std::vector<AssetEntry> queued;
  for (int i = 0; i < 40; ++i) queued.push_back(Add("q" + std::to_string(i), Bytes(20000, 200 + i)));

  AssetCache cache(dir / "cache");
  auto fetcher = Fetcher(cache, false, 2, 1);
  std::vector<JobPtr> jobs{fetcher->Fetch(piped)};
  for (const AssetEntry& entry : queued) jobs.push_back(fetcher->Fetch(entry));
  fetcher->Poll();
  ASSERT_TRUE(WaitFor([&] { return CountFiles(dir / "cache" / "tmp") == 1; }));  // the pipe's copy runs

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    fetcher.reset();
    destroyed = true;
  });
  // Each byte wakes the copy, which gives up once the fetcher has asked it to. Should it not, the pipe is
  // closed after a while, which ends the copy and lets the destructor return.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!destroyed && std::chrono::steady_clock::now() < limit) {
    [[maybe_unused]] const ssize_t written = ::write(writer, "x", 1);
    std::this_thread::yield();
  }
  EXPECT_TRUE(destroyed) << "the running copy did not give up";
  ::close(writer);
  destroyer.join();
  EXPECT_EQ(CountFiles(dir / "cache" / "tmp"), 0u);
  EXPECT_EQ(CountFiles(dir / "cache" / "objects"), 0u);
  for (const JobPtr& job : jobs) EXPECT_FALSE(job->done);
  // The cache is left as it was: a new fetcher brings the files in.
  for (const AssetEntry& entry : queued) EXPECT_FALSE(cache.Contains(entry));
  auto again = Fetcher(cache, false, 1);
  const JobPtr job = again->Fetch(queued[5]);
  again->Poll();
  EXPECT_TRUE(job->ok);
}

// The same while many ordinary copies are under way on every worker, at a few moments, in both clocks.
TEST_F(AssetFetcherTest, DestroyedWhileCopyingLeavesOnlyWholeFiles) {
  std::vector<AssetEntry> entries;
  for (int i = 0; i < 60; ++i) entries.push_back(Add("f" + std::to_string(i), Bytes(150000 + i, 300 + i)));
  int n = 0;
  for (const bool realTime : {false, true}) {
    for (int polls = 0; polls < 3; ++polls) {
      SCOPED_TRACE(std::string(realTime ? "real time" : "virtual time") + ", polls " + std::to_string(polls));
      const std::filesystem::path folder = dir / ("cache" + std::to_string(n++));
      AssetCache cache(folder);
      auto fetcher = Fetcher(cache, realTime, 5);
      for (const AssetEntry& entry : entries) fetcher->Fetch(entry);
      for (int i = 0; i < polls; ++i) fetcher->Poll();
      fetcher.reset();
      EXPECT_EQ(CountFiles(folder / "tmp"), 0u);
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(folder / "objects", ec);
           it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) {
          EXPECT_EQ(engine::Sha256::OfFile(it->path()), it->path().filename().string());
        }
      }
    }
  }
}

}  // namespace
