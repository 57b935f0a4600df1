#include "engine/assets/AssetFetcher.h"

#include <system_error>
#include <vector>

#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

AssetSource AssetSource::FromLocation(std::string_view location) {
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

struct AssetFetcher::Copy {
  std::shared_ptr<FetchJob> job;
  std::filesystem::path temporary;
  FilePtr in;
  FilePtr out;
  Sha256 hasher;
};

AssetFetcher::AssetFetcher(AssetSource source, AssetCache& cache, Options options)
    : source_(std::move(source)), cache_(cache), options_(options) {
  if (source_.kind == AssetSource::Kind::Http) {
    HttpClient::Options httpOptions;
    httpOptions.maxConnectionsPerHost = std::max(1, std::min(options_.maxParallelDownloads, 8));
    httpOptions.userAgent = options_.userAgent;
    http_ = std::make_unique<HttpClient>(httpOptions);
  }
}

AssetFetcher::~AssetFetcher() {
  // Callbacks of downloads still running are delivered (as cancelled) while every member is alive.
  shuttingDown_ = true;
  http_.reset();
  for (auto& copy : copies_) {
    copy->in.reset();
    copy->out.reset();
    std::error_code ec;
    std::filesystem::remove(copy->temporary, ec);
  }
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
      waiting_.push_back(job);
      StartNextDownloads();
      return job;
    case AssetSource::Kind::Folder: {
      auto copy = std::make_unique<Copy>();
      copy->job = job;
      copy->temporary = cache_.NewTemporaryPath(entry);
      jobs_.emplace(entry.sha256, job);
      copies_.push_back(std::move(copy));
      return job;
    }
  }
  return job;
}

void AssetFetcher::FetchText(const std::string& file, TextCallback callback) {
  if (source_.kind == AssetSource::Kind::Folder) {
    std::string text;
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
}

void AssetFetcher::OnDownloaded(const std::shared_ptr<FetchJob>& job, const std::filesystem::path& temporary,
                                const HttpResult& result) {
  --downloading_;
  if (!result.Succeeded()) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    Finish(job, temporary, false,
           std::string(HttpOutcomeName(result.outcome)) +
               (result.status != 0 ? " " + std::to_string(result.status) : std::string()) +
               (result.error.empty() ? std::string() : " " + result.error));
  } else {
    std::string error;
    const bool ok = VerifyAndCommit(job, temporary, nullptr, error);
    Finish(job, temporary, ok, std::move(error));
  }
  if (http_) StartNextDownloads();
}

bool AssetFetcher::VerifyAndCommit(const std::shared_ptr<FetchJob>& job,
                                   const std::filesystem::path& temporary, const std::string* knownHash,
                                   std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(temporary, ec);
  if (ec || size != job->entry.size) {
    error = "tamano incorrecto (" + (ec ? std::string("?") : std::to_string(size)) + " en vez de " +
            std::to_string(job->entry.size) + ")";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  const std::optional<std::string> hash =
      knownHash ? std::optional<std::string>(*knownHash) : Sha256::OfFile(temporary);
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

void AssetFetcher::Finish(const std::shared_ptr<FetchJob>& job, const std::filesystem::path&, bool ok,
                          std::string error) {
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

void AssetFetcher::CopySlice() {
  std::uint64_t budget = options_.copyBytesPerPoll;
  std::vector<char> buffer(1 << 16);
  while (budget > 0 && !copies_.empty()) {
    Copy& copy = *copies_.front();
    std::string error;
    bool finished = false;
    bool ok = false;
    if (!copy.in) {
      copy.in.reset(std::fopen((source_.folder / copy.job->entry.file).c_str(), "rb"));
      copy.out.reset(std::fopen(copy.temporary.c_str(), "wb"));
      if (!copy.in || !copy.out) {
        error = !copy.in ? "falta el fichero " + (source_.folder / copy.job->entry.file).string()
                         : "no se puede escribir en la cache";
        finished = true;
      }
    }
    while (!finished && budget > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), budget));
      const std::size_t read = std::fread(buffer.data(), 1, want, copy.in.get());
      if (read > 0) {
        copy.hasher.Update(buffer.data(), read);
        if (std::fwrite(buffer.data(), 1, read, copy.out.get()) != read) {
          error = "no se puede escribir en la cache";
          finished = true;
          break;
        }
        copy.job->received += read;
        budget -= read;
      }
      if (read < want) {
        if (std::ferror(copy.in.get()) != 0) {
          error = "error al leer " + copy.job->entry.file;
        } else {
          ok = true;
        }
        finished = true;
      }
    }
    if (!finished) break;
    copy.in.reset();
    const bool flushed = copy.out && std::fflush(copy.out.get()) == 0;
    copy.out.reset();
    std::unique_ptr<Copy> done = std::move(copies_.front());
    copies_.pop_front();
    if (ok && !flushed) {
      ok = false;
      error = "no se puede escribir en la cache";
    }
    if (ok) {
      const std::string hash = done->hasher.Finish();
      ok = VerifyAndCommit(done->job, done->temporary, &hash, error);
    } else {
      std::error_code ec;
      std::filesystem::remove(done->temporary, ec);
    }
    Finish(done->job, done->temporary, ok, std::move(error));
  }
}

void AssetFetcher::Poll() {
  if (http_) http_->Poll();
  CopySlice();
}

}  // namespace engine
