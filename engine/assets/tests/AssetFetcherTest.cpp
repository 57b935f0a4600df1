#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/support/TestHttpServer.h"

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

// An HTTP source: files served from memory by a loopback server that records every request.
class HttpFetcherTest : public ::testing::Test {
 protected:
  AssetEntry Serve(const std::string& key, const std::string& bytes) {
    AssetEntry entry;
    entry.key = key;
    entry.type = "Blob";
    entry.file = "files/" + key;
    entry.size = bytes.size();
    entry.sha256 = engine::Sha256::Of(bytes);
    testsupport::TestHttpResponse response = testsupport::TestHttpResponse::Text(bytes);
    response.contentType = "application/octet-stream";
    server.SetRoute("GET", "/" + entry.file, response);
    return entry;
  }

  std::unique_ptr<AssetFetcher> Fetcher(AssetCache& cache, int parallel = 16) {
    AssetFetcher::Options options;
    options.maxParallelDownloads = parallel;
    return std::make_unique<AssetFetcher>(engine::AssetSource::FromLocation(server.BaseUrl()), cache,
                                          options);
  }

  // Polls, as frames do, until every job is done (false after a generous real-time limit); counts the polls.
  static bool PollUntilDone(AssetFetcher& fetcher, const std::vector<JobPtr>& jobs, int* polls = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int count = 0;
    while (!std::all_of(jobs.begin(), jobs.end(), [](const JobPtr& job) { return job->done; })) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      fetcher.Poll();
      ++count;
    }
    if (polls != nullptr) *polls = count;
    return true;
  }

  testsupport::TempDir dir;
  testsupport::TestHttpServer server;
};

// Every file is asked for once, also when it is asked for again while on its way, and the server sees
// the files in the order they were needed (one connection, one at a time, so arrival order is send order).
// Each lands whole and verified in the cache.
TEST_F(HttpFetcherTest, EveryFileOnceInTheOrderOfNeed) {
  std::vector<AssetEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(Serve("f" + std::to_string(i), Bytes(900 + 37 * i, 3 + i)));
  AssetCache cache(dir / "cache");
  auto fetcher = Fetcher(cache, 1);
  std::vector<JobPtr> jobs;
  // Asked in a shuffled order of need, some twice.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < entries.size(); ++i) order.push_back((i * 17) % entries.size());
  for (std::size_t i : order) jobs.push_back(fetcher->Fetch(entries[i]));
  for (const std::size_t k : {3u, 20u, 39u}) EXPECT_EQ(fetcher->Fetch(entries[order[k]]), jobs[k]);
  ASSERT_TRUE(PollUntilDone(*fetcher, jobs));

  const std::vector<testsupport::RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), entries.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(requests[i].path, "/" + entries[order[i]].file) << i;
  for (const JobPtr& job : jobs) {
    EXPECT_TRUE(job->ok) << job->entry.key << ": " << job->error;
    EXPECT_EQ(job->received, job->entry.size);
    EXPECT_TRUE(cache.Contains(job->entry));
  }
  EXPECT_EQ(fetcher->InFlight(), 0u);
}

// Many files against the parallel limit: the next one starts the moment one ends, not when a frame takes
// it, so more files than the limit are done by the first poll that sees any (the old refill delivered at
// most the limit a poll); connections are reused.
TEST_F(HttpFetcherTest, DownloadsRefillWithoutWaitingForTheFrame) {
  std::vector<AssetEntry> entries;
  for (int i = 0; i < 60; ++i) entries.push_back(Serve("g" + std::to_string(i), Bytes(2000 + i, 50 + i)));
  for (const bool refillEachPoll : {false, true}) {
    SCOPED_TRACE(refillEachPoll ? "refilled each poll" : "pipelined");
    server.ClearRecords();
    AssetCache cache(dir / (refillEachPoll ? "old" : "new"));
    AssetFetcher::Options options;
    options.maxParallelDownloads = 4;
    options.refillEachPoll = refillEachPoll;
    AssetFetcher fetcher(engine::AssetSource::FromLocation(server.BaseUrl()), cache, options);
    std::vector<JobPtr> jobs;
    for (const AssetEntry& entry : entries) jobs.push_back(fetcher.Fetch(entry));
    // No frame runs until the server has seen every request (pipelined) or the first four (before).
    const std::size_t expected = refillEachPoll ? 4u : entries.size();
    ASSERT_TRUE(server.WaitForRequests(expected, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitFor([&] { return fetcher.InFlight() == entries.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.RequestCount(), expected);
    ASSERT_TRUE(PollUntilDone(fetcher, jobs));
    for (const JobPtr& job : jobs) EXPECT_TRUE(job->ok) << job->entry.key << ": " << job->error;
    EXPECT_LE(server.ConnectionsAccepted(), 4 * (refillEachPoll ? 2 : 1));
  }
}

// A file the server does not have, and one whose bytes are wrong, each fail once with one log line; the
// others land; nothing of the failed ones is left in the cache.
TEST_F(HttpFetcherTest, AFailingFileIsReportedOnceAndTheOthersLand) {
  std::vector<AssetEntry> entries;
  for (int i = 0; i < 30; ++i) entries.push_back(Serve("h" + std::to_string(i), Bytes(1500 + i, 90 + i)));
  server.SetRoute("GET", "/" + entries[7].file, testsupport::TestHttpResponse::Text("", 404));
  server.SetRoute("GET", "/" + entries[21].file,
                  testsupport::TestHttpResponse::Text(Bytes(entries[21].size, 1234)));
  LogCapture log;
  AssetCache cache(dir / "cache");
  auto fetcher = Fetcher(cache, 4);
  std::vector<JobPtr> jobs;
  for (const AssetEntry& entry : entries) jobs.push_back(fetcher->Fetch(entry));
  ASSERT_TRUE(PollUntilDone(*fetcher, jobs));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const bool failing = i == 7 || i == 21;
    EXPECT_EQ(jobs[i]->ok, !failing) << i << ": " << jobs[i]->error;
    EXPECT_EQ(cache.Contains(entries[i]), !failing) << i;
  }
  EXPECT_NE(jobs[7]->error.find("HttpError 404"), std::string::npos) << jobs[7]->error;
  EXPECT_EQ(jobs[21]->error, "el hash no coincide");
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No se ha podido descargar el asset: h7 ("));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No se ha podido descargar el asset: h21 ("));
  EXPECT_EQ(server.RequestsTo("/" + entries[7].file).size(), 1u);
  EXPECT_EQ(server.RequestsTo("/" + entries[21].file).size(), 1u);
  // Only the committed files remain: no temporary or partial file.
  EXPECT_EQ(CountFiles(dir / "cache" / "tmp"), 0u);
  EXPECT_EQ(CountFiles(dir / "cache" / "objects"), entries.size() - 2);
}

// Destroyed with files landed, on their way and still queued: the landed ones stay, nothing else is left
// behind (no temporary, no partial file), no error is logged, and the jobs end as not done successfully.
TEST_F(HttpFetcherTest, DestroyedMidwayLeavesOnlyWholeFiles) {
  std::vector<AssetEntry> entries;
  for (int i = 0; i < 24; ++i) entries.push_back(Serve("k" + std::to_string(i), Bytes(4000 + i, 7 + i)));
  // From the tenth on, the server sends half and stalls: those are on their way when the fetcher goes.
  for (int i = 10; i < 12; ++i) {
    server.SetRoute("GET", "/" + entries[i].file,
                    testsupport::TestHttpResponse::Stalled(Bytes(entries[i].size, 7 + i)));
  }
  LogCapture log;
  AssetCache cache(dir / "cache");
  std::vector<JobPtr> jobs;
  {
    auto fetcher = Fetcher(cache, 2);
    for (const AssetEntry& entry : entries) jobs.push_back(fetcher->Fetch(entry));
    const std::vector<JobPtr> first(jobs.begin(), jobs.begin() + 10);
    ASSERT_TRUE(PollUntilDone(*fetcher, first));
    ASSERT_TRUE(WaitFor([&] { return server.StreamedBytes() > 0; }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_TRUE(jobs[i]->done) << i;
    EXPECT_EQ(jobs[i]->ok, i < 10) << i;
    EXPECT_EQ(cache.Contains(entries[i]), i < 10) << i;
  }
  EXPECT_EQ(CountFiles(dir / "cache" / "tmp"), 0u);
  EXPECT_EQ(CountFiles(dir / "cache" / "objects"), 10u);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  // Nothing after the stalled pair was asked for: they hold both transfers.
  EXPECT_EQ(server.RequestCount(), 12u);
}

}  // namespace
