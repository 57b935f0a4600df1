#include "engine/assets/AssetFetcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kMax / b ? kMax : a * b;
}

// A file descriptor closed when it goes out of scope (unless released to Close()).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when the close reports an error (for a written file: the bytes may not be there).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

AssetSource ParseLocation(std::string_view location) {
  using Kind = AssetSource::Kind;
  AssetSource source;
  if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) {
    source.kind = Kind::Http;
    source.baseUrl = std::string(location);
    if (source.baseUrl.back() != '/') source.baseUrl.push_back('/');
    return source;
  }
  if (location.rfind("file://", 0) == 0) {
    std::string_view rest = location.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return source;  // only absolute file URLs
    source.kind = Kind::Folder;
    source.folder = std::filesystem::path(std::string(rest));
    return source;
  }
  if (location.empty() || location.find("://") != std::string_view::npos) return source;
  source.kind = Kind::Folder;
  source.folder = std::filesystem::path(std::string(location));
  return source;
}

// A folder catalogue may also be named by its manifest file: the catalogue is the folder holding it.
AssetSource WithManifestFolder(AssetSource source) {
  std::error_code ec;
  if (source.kind == AssetSource::Kind::Folder && source.folder.filename() == "manifest.json" &&
      std::filesystem::is_regular_file(source.folder, ec)) {
    source.folder = source.folder.parent_path();
  }
  return source;
}

}  // namespace

AssetSource AssetSource::FromLocation(std::string_view location) {
  return WithManifestFolder(ParseLocation(location));
}

std::string AssetSource::Describe() const {
  switch (kind) {
    case Kind::Folder:
      return folder.string();
    case Kind::Http:
      return baseUrl;
    case Kind::Invalid:
      break;
  }
  return "(origen no valido)";
}

// What a worker needs for one copy, and what it hands back. The main thread fills the first part before
// the copy is queued and reads the result only once the copy has ended (its future is ready).
struct AssetFetcher::CopyWork {
  std::filesystem::path folder;  // the catalogue's, which `from` must not lead out of
  std::filesystem::path from;
  std::filesystem::path temporary;
  AssetEntry entry;
  const AssetCache* cache = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> copied{0};  // bytes so far (progress in real time)
  bool ok = false;
  std::string error;
  AssetCache::FileStamp stamp;
};

AssetFetcher::AssetFetcher(AssetSource source, AssetCache& cache, Options options)
    : source_(std::move(source)), cache_(cache), options_(options) {
  options_.copyPolls = std::max(1, options_.copyPolls);
  options_.copyBytesPerPoll = std::max<std::uint64_t>(1, options_.copyBytesPerPoll);
  if (source_.kind == AssetSource::Kind::Http) {
    HttpClient::Options httpOptions;
    options_.maxParallelDownloads = std::max(1, options_.maxParallelDownloads);
    httpOptions.maxConnectionsPerHost = std::min(options_.maxParallelDownloads, 8);
    // The client's worker keeps this many handed to libcurl (more than the connections, so one is ready
    // to go out the moment a connection is free) and queues the rest.
    httpOptions.maxActiveTransfers = static_cast<std::size_t>(options_.maxParallelDownloads);
    httpOptions.userAgent = options_.userAgent;
    http_ = std::make_unique<HttpClient>(httpOptions);
  }
}

AssetFetcher::~AssetFetcher() {
  // Callbacks of downloads still running are delivered (as cancelled) while every member is alive.
  shuttingDown_ = true;
  http_.reset();
  // Copies not started give up at once, running ones at the end of the block they are on, each removing
  // its temporary file; a copy that was already whole stays in the cache.
  for (const Copy& copy : copies_) copy.work->cancelled = true;
  copyWorkers_.reset();
  for (const Copy& copy : copies_) cache_.EndIncoming(copy.job->entry);
}

std::shared_ptr<const FetchJob> AssetFetcher::Fetch(const AssetEntry& entry) {
  if (const auto found = jobs_.find(entry.sha256); found != jobs_.end()) return found->second;
  auto job = std::make_shared<FetchJob>();
  job->entry = entry;
  if (!cache_.usable()) {
    job->done = true;
    job->error = "la cache de assets no se puede usar: " + cache_.folder().string();
    return job;
  }
  switch (source_.kind) {
    case AssetSource::Kind::Invalid:
      job->done = true;
      job->error = "origen de assets no valido";
      return job;
    case AssetSource::Kind::Http:
      jobs_.emplace(entry.sha256, job);
      if (options_.refillEachPoll) {
        waiting_.push_back(job);
        StartNextDownloads();
      } else {
        StartDownload(job);
      }
      return job;
    case AssetSource::Kind::Folder:
      jobs_.emplace(entry.sha256, job);
      StartCopy(job);
      return job;
  }
  return job;
}

void AssetFetcher::FetchText(const std::string& file, TextCallback callback) {
  if (source_.kind == AssetSource::Kind::Folder) {
    std::string text;
    if (!ResolvesInside(source_.folder, source_.folder / file)) {
      Log::Error("[AssetCatalogue] ERROR: " + (source_.folder / file).string() +
                 " lleva fuera de la carpeta del catalogo y no se lee");
      callback(false, {}, (source_.folder / file).string() + " lleva fuera de la carpeta del catalogo");
      return;
    }
    if (ReadWholeFile(source_.folder / file, text)) {
      callback(true, std::move(text), {});
    } else {
      callback(false, {}, "no se puede leer " + (source_.folder / file).string());
    }
    return;
  }
  if (source_.kind != AssetSource::Kind::Http) {
    callback(false, {}, "origen de assets no valido");
    return;
  }
  // The HTTP client is ours, so `this` is alive whenever it calls back. While the fetcher is being
  // destroyed the cancelled answer is dropped: the one waiting for the text (the catalogue that owns this
  // fetcher) is going away too.
  http_->Get(source_.baseUrl + file, options_.requestTimeoutSeconds,
             [this, callback = std::move(callback)](const HttpResult& result) {
               if (shuttingDown_) return;
               if (result.Succeeded()) {
                 callback(true, result.body, {});
               } else {
                 callback(false, {},
                          std::string(HttpOutcomeName(result.outcome)) + " " + std::to_string(result.status) +
                              " " + result.error);
               }
             });
}

void AssetFetcher::StartNextDownloads() {
  while (downloading_ < options_.maxParallelDownloads && !waiting_.empty()) {
    std::shared_ptr<FetchJob> job = std::move(waiting_.front());
    waiting_.pop_front();
    ++downloading_;
    StartDownload(job);
  }
}

void AssetFetcher::StartDownload(const std::shared_ptr<FetchJob>& job) {
  const std::filesystem::path temporary = cache_.NewTemporaryPath(job->entry);
  std::weak_ptr<FetchJob> progressTarget = job;
  http_->Download(
      // Never more than the manifest's size: a longer body is stopped as it passes it.
      source_.baseUrl + job->entry.file, temporary, options_.requestTimeoutSeconds,
      std::max<std::uint64_t>(job->entry.size, 1),
      [progressTarget](std::uint64_t received, std::uint64_t) {
        if (auto target = progressTarget.lock()) target->received = received;
      },
      [this, job, temporary](const HttpResult& result) { OnDownloaded(job, temporary, result); });
}

void AssetFetcher::OnDownloaded(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                                const HttpResult& result) {
  if (options_.refillEachPoll) --downloading_;
  if (!result.Succeeded()) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    Finish(job, false,
           std::string(HttpOutcomeName(result.outcome)) +
               (result.status != 0 ? " " + std::to_string(result.status) : std::string()) +
               (result.error.empty() ? std::string() : " " + result.error));
  } else {
    std::string error;
    const bool ok = VerifyAndCommit(job, temporary, error);
    Finish(job, ok, std::move(error));
  }
  if (http_ && options_.refillEachPoll) StartNextDownloads();
}

bool AssetFetcher::VerifyAndCommit(const std::shared_ptr<FetchJob>& job,
                                   const std::filesystem::path& temporary, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(temporary, ec);
  if (ec || size != job->entry.size) {
    error = "tamano incorrecto (" + (ec ? std::string("?") : std::to_string(size)) + " en vez de " +
            std::to_string(job->entry.size) + ")";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  const std::optional<std::string> hash = Sha256::OfFile(temporary);
  if (!hash || *hash != job->entry.sha256) {
    error = "el hash no coincide";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  if (!cache_.Commit(temporary, job->entry)) {
    error = "no se puede escribir en la cache";
    return false;
  }
  return true;
}

void AssetFetcher::Finish(const std::shared_ptr<FetchJob>& job, bool ok, std::string error) {
  job->done = true;
  job->ok = ok;
  if (ok) {
    job->received = job->entry.size;
  } else {
    job->error = std::move(error);
    if (!shuttingDown_)
      Log::Error("[AssetCatalogue] ERROR: No se ha podido descargar el asset: " + job->entry.key + " (" +
                 job->error + ")");
  }
  jobs_.erase(job->entry.sha256);
}

void AssetFetcher::StartCopy(const std::shared_ptr<FetchJob>& job) {
  auto work = std::make_shared<CopyWork>();
  work->folder = source_.folder;
  work->from = source_.folder / job->entry.file;
  work->temporary = cache_.NewTemporaryPath(job->entry);
  work->entry = job->entry;
  work->cache = &cache_;
  if (!copyWorkers_) copyWorkers_ = std::make_unique<WorkerPool>(options_.copyThreads);
  Copy copy;
  copy.job = job;
  copy.work = work;
  copy.ended = copyWorkers_->Submit([work] { RunCopy(*work); });
  // The paced stream: this copy's bytes follow those of the copies before it, starting no earlier than
  // the next poll's share; it is done when its last byte has its turn, and never before `copyPolls`.
  const std::uint64_t perPoll = options_.copyBytesPerPoll;
  copy.paceStart = std::max(pacedBytes_, SaturatingMultiply(polls_, perPoll));
  pacedBytes_ = SaturatingAdd(copy.paceStart, job->entry.size);
  const std::uint64_t lastBytePoll = pacedBytes_ / perPoll + (pacedBytes_ % perPoll != 0 ? 1 : 0);
  copy.duePoll =
      std::max(SaturatingAdd(polls_, static_cast<std::uint64_t>(options_.copyPolls)), lastBytePoll);
  cache_.BeginIncoming(job->entry);
  copies_.push_back(std::move(copy));
}

// On a worker: touches only its own CopyWork and the file system (AssetCache::MoveIntoPlace is const and
// thread-safe).
void AssetFetcher::RunCopy(CopyWork& work) {
  const auto fail = [&work](std::string error) {
    work.error = std::move(error);
    std::error_code ec;
    std::filesystem::remove(work.temporary, ec);
  };
  if (work.cancelled.load(std::memory_order_relaxed)) {
    work.error = "cancelado";
    return;
  }
  // A symbolic link in the catalogue that leads out of it (to a file or through a folder) is refused:
  // the catalogue hands out only what its own folder holds.
  if (!ResolvesInside(work.folder, work.from)) {
    work.error = work.from.string() + " lleva fuera de la carpeta del catalogo";
    return;
  }
  Descriptor in(::open(work.from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    work.error = "falta el fichero " + work.from.string();
    return;
  }
  Descriptor out(::open(work.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid()) {
    work.error = "no se puede escribir en la cache";
    return;
  }
  constexpr std::size_t kBlock = 1 << 16;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  Sha256 hasher;
  std::uint64_t copied = 0;
  for (;;) {
    if (work.cancelled.load(std::memory_order_relaxed)) {
      out.Close();
      return fail("cancelado");
    }
    const ssize_t read = ::read(in.get(), buffer.get(), kBlock);
    if (read < 0) {
      if (errno == EINTR) continue;
      out.Close();
      return fail("error al leer " + work.entry.file);
    }
    if (read == 0) break;
    const auto size = static_cast<std::size_t>(read);
    hasher.Update(buffer.get(), size);
    if (!WriteAll(out.get(), buffer.get(), size)) {
      out.Close();
      return fail("no se puede escribir en la cache");
    }
    copied += size;
    work.copied.store(copied, std::memory_order_relaxed);
  }
  if (!out.Close()) return fail("no se puede escribir en la cache");
  if (copied != work.entry.size) {
    return fail("tamano incorrecto (" + std::to_string(copied) + " en vez de " +
                std::to_string(work.entry.size) + ")");
  }
  if (hasher.Finish() != work.entry.sha256) return fail("el hash no coincide");
  if (!work.cache->MoveIntoPlace(work.temporary, work.entry, work.stamp)) {
    work.error = "no se puede escribir en la cache";
    return;
  }
  work.ok = true;
}

void AssetFetcher::DeliverCopy(const Copy& copy) {
  cache_.EndIncoming(copy.job->entry);
  if (copy.work->ok) cache_.MarkVerified(copy.job->entry, copy.work->stamp);
  Finish(copy.job, copy.work->ok, copy.work->error);
}

void AssetFetcher::DeliverCopies() {
  if (copies_.empty()) return;
  if (!options_.realTime) {
    // Due polls rise with the order asked: the front is always the next one due.
    while (!copies_.empty() && copies_.front().duePoll <= polls_) {
      const Copy copy = std::move(copies_.front());
      copies_.pop_front();
      copy.ended.wait();
      DeliverCopy(copy);
    }
    const std::uint64_t paced = SaturatingMultiply(polls_, options_.copyBytesPerPoll);
    for (const Copy& copy : copies_) {
      if (copy.paceStart >= paced) break;
      copy.job->received = std::min(copy.job->entry.size, paced - copy.paceStart);
    }
    return;
  }
  std::deque<Copy> running;
  for (Copy& copy : copies_) {
    if (copy.ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      DeliverCopy(copy);
    } else {
      copy.job->received = copy.work->copied.load(std::memory_order_relaxed);
      running.push_back(std::move(copy));
    }
  }
  copies_ = std::move(running);
}

void AssetFetcher::Poll() {
  ++polls_;
  if (http_) http_->Poll();
  DeliverCopies();
}

}  // namespace engine
