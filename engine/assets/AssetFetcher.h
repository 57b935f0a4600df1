#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetManifest.h"
#include "engine/net/HttpClient.h"

namespace engine {

// Where a catalogue's files come from: a folder on the device, or an HTTP(S) server.
struct AssetSource {
  enum class Kind { Invalid, Folder, Http };
  Kind kind = Kind::Invalid;
  std::filesystem::path folder;  // Kind::Folder
  std::string baseUrl;           // Kind::Http, ending in "/"

  // "path/to/folder", "file:///path/to/folder" or "http(s)://host/path".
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

// Brings files from the source into the cache: HTTP downloads run on the client's worker (a bounded
// number at a time), folder copies are done in slices of a byte budget per Poll. Every file is written
// under a temporary name, its size and SHA-256 checked, and only then renamed into the cache, so an
// interrupted or wrong file is never used and is fetched again the next time it is asked for.
class AssetFetcher {
 public:
  struct Options {
    double requestTimeoutSeconds = 60;
    int maxParallelDownloads = 16;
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

  // Delivers finished downloads and copies the next slice of folder files. Once per frame.
  void Poll();
  std::size_t InFlight() const { return jobs_.size(); }

 private:
  struct Copy;

  void StartNextDownloads();
  void OnDownloaded(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                    const HttpResult& result);
  void CopySlice();
  void Finish(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary, bool ok,
              std::string error);
  bool VerifyAndCommit(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                       const std::string* knownHash, std::string& error);

  AssetSource source_;
  AssetCache& cache_;
  Options options_;
  std::unordered_map<std::string, std::shared_ptr<FetchJob>> jobs_;  // by sha256, while in flight
  std::deque<std::shared_ptr<FetchJob>> waiting_;                    // HTTP jobs not started yet
  int downloading_ = 0;
  bool shuttingDown_ = false;
  std::deque<std::unique_ptr<Copy>> copies_;
  // Last: destroyed first, so no download callback outlives the members it touches.
  std::unique_ptr<HttpClient> http_;
};

}  // namespace engine
