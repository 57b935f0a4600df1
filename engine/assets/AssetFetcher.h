#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetManifest.h"
#include "engine/core/WorkerPool.h"
#include "engine/net/HttpClient.h"

namespace engine {

// Where a catalogue's files come from: a folder on the device, or an HTTP(S) server.
struct AssetSource {
  enum class Kind { Invalid, Folder, Http };
  Kind kind = Kind::Invalid;
  std::filesystem::path folder;  // Kind::Folder
  std::string baseUrl;           // Kind::Http, ending in "/"

  // "path/to/folder", "file:///path/to/folder" or "http(s)://host/path"; a folder may also be named by
  // its manifest.json.
  static AssetSource FromLocation(std::string_view location);
  std::string Describe() const;
};

// One file on its way into the cache. Shared by everyone who asked for it while it was in flight.
struct FetchJob {
  AssetEntry entry;
  bool done = false;
  bool ok = false;
  std::string error;
  std::uint64_t received = 0;  // bytes so far (for progress)
};

// Brings files from the source into the cache: HTTP downloads run on the client's worker, folder copies on
// worker threads of the fetcher's own, several at once. Every download is handed to the HTTP client as it
// is asked for, in the order of need; the client's worker keeps `maxParallelDownloads` of them in flight
// over reused connections and starts the next one the moment one ends, so the transfers run at the
// network's pace and a frame only takes the results that arrived since the last one (any number). Every file
// is written under a temporary name, its size and SHA-256 checked, and only then renamed into the cache, so
// an interrupted or wrong file is never used and is fetched again the next time it is asked for.
//
// A folder copy's job is done (and its file counts as in the cache) at a Poll: in real time the first one
// after its worker ended; in virtual time a fixed one, `copyPolls` polls after it was asked for or later
// when `copyBytesPerPoll` paces the copies, waiting for the worker there if it has not ended, so runs
// repeat frame for frame whatever the disk and the threads take.
class AssetFetcher {
 public:
  struct Options {
    double requestTimeoutSeconds = 60;
    int maxParallelDownloads = 16;
    // The next download is started only when the frame takes a finished one (at most
    // `maxParallelDownloads` files a frame): how downloads used to run, kept as the benchmarks' baseline.
    bool refillEachPoll = false;
    // Worker threads for folder copies; 0 takes the machine's cores, at most four.
    std::size_t copyThreads = 0;
    // The clock folder copies are delivered by (see above); the catalogue gives its world's.
    bool realTime = true;
    // Virtual time: the poll, counted from the one after the ask, at which a folder copy is done at the
    // earliest. The copy runs meanwhile.
    int copyPolls = 2;
    // Virtual time: folder copies are delivered at this many bytes per poll, in the order asked, their
    // progress rising with it (a small figure makes a copy span many frames).
    std::uint64_t copyBytesPerPoll = 8u << 20;
    std::string userAgent;  // of HTTP downloads; the application names itself
  };
  using TextCallback = std::function<void(bool ok, std::string text, std::string error)>;

  AssetFetcher(AssetSource source, AssetCache& cache, Options options);
  ~AssetFetcher();
  AssetFetcher(const AssetFetcher&) = delete;
  AssetFetcher& operator=(const AssetFetcher&) = delete;

  const AssetSource& source() const { return source_; }

  // Starts (or joins) bringing the entry's file into the cache.
  std::shared_ptr<const FetchJob> Fetch(const AssetEntry& entry);
  // Reads a small file of the source (the manifest) into memory; the callback runs from Poll (HTTP) or
  // at once (folder), and never once the fetcher is being destroyed.
  void FetchText(const std::string& file, TextCallback callback);

  // Delivers finished downloads and copies. Once per frame.
  void Poll();
  std::size_t InFlight() const { return jobs_.size(); }

 private:
  struct CopyWork;
  struct Copy {
    std::shared_ptr<FetchJob> job;
    std::shared_ptr<CopyWork> work;  // shared with the worker running it
    std::shared_future<void> ended;
    std::uint64_t duePoll = 0;    // virtual time: the poll it is done at
    std::uint64_t paceStart = 0;  // virtual time: where its bytes begin in the paced stream
  };

  void StartNextDownloads();
  void StartDownload(const std::shared_ptr<FetchJob>& job);
  void OnDownloaded(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                    const HttpResult& result);
  void StartCopy(const std::shared_ptr<FetchJob>& job);
  static void RunCopy(CopyWork& work);
  void DeliverCopies();
  void DeliverCopy(const Copy& copy);
  void Finish(const std::shared_ptr<FetchJob>& job, bool ok, std::string error);
  bool VerifyAndCommit(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                       std::string& error);

  AssetSource source_;
  AssetCache& cache_;
  Options options_;
  std::unordered_map<std::string, std::shared_ptr<FetchJob>> jobs_;  // by sha256, while in flight
  std::deque<std::shared_ptr<FetchJob>> waiting_;                    // refillEachPoll: not started yet
  int downloading_ = 0;                                              // refillEachPoll: started
  bool shuttingDown_ = false;
  std::deque<Copy> copies_;  // in the order asked
  std::uint64_t polls_ = 0;
  std::uint64_t pacedBytes_ = 0;  // virtual time: end of the paced stream of copies
  // Folder copies; started with the first. The destructor makes its queued copies give up and waits only
  // for the block each running copy is on.
  std::unique_ptr<WorkerPool> copyWorkers_;
  // Last: destroyed first, so no download callback outlives the members it touches.
  std::unique_ptr<HttpClient> http_;
};

}  // namespace engine
