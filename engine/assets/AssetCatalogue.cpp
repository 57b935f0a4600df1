/*
 * Turns asset keys and labels into loaded assets: it opens a manifest, brings each wanted file
 * into the content cache, checks it, decodes it by type and reports through operation handles. The
 * public calls create a shared operation state and start a task owned by the catalogue; that task
 * waits until the manifest is open, then asks Resolve for one request per entry. Resolve reuses
 * live assets and requests in progress, otherwise RunResolve does the work and FinishRequest
 * publishes it. Definitions call Resolve again for the assets they refer to. Decoder types have to
 * be registered before the definitions that need them are decoded.
 */
#include "engine/assets/AssetCatalogue.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/assets/Sha256.h"
#include "engine/audio/AudioClipLoader.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/render/SpriteLoader.h"

namespace engine {
namespace {

constexpr const char* kManifestFile = "manifest.json";

// What a worker hands back for one picture: the sprite, or the log line of why there is none.
struct DecodedSprite {
  // Null when decoding failed; error then holds the line to log, which the catalogue's task writes
  // after the worker is done.
  SpriteHandle sprite;
  std::string error;
};
// Counts the keys in a chain, the first asset included. With eight keys in the chain, the last
// definition still loads, but its own references are skipped with a warning.
constexpr std::size_t kMaxDependencyDepth = 8;

// A folder given by the caller wins, then "asset-cache" under the platform's data folder. Without
// either the result is an empty path.
std::filesystem::path CacheFolderFor(const World& world, const std::filesystem::path& given) {
  if (!given.empty()) return given;
  World& mutableWorld = const_cast<World&>(world);
  if (!mutableWorld.platform().HasDataFolder()) return {};
  return mutableWorld.platform().dataFolder() / "asset-cache";
}

// Types outside this list are treated as definitions: their bytes are parsed as JSON and may go
// through a registered decoder.
bool IsMediaType(std::string_view type) {
  return type == "Sprite" || type == "Texture" || type == "AudioClip" || type == "Font";
}

}  // namespace

// Leaves the catalogue in one of three conditions: failed at once for an invalid location, ready
// at once when a manifest read earlier still matches the file, or opening until FetchText answers.
// Loads may be started in any of them, since their tasks wait for the opening to end.
AssetCatalogue::AssetCatalogue(World& world, Options options)
    : world_(world),
      decodeOnWorkers_(options.decodeOnWorkers),
      cache_(CacheFolderFor(world, options.cacheFolder)) {
  // Folder copies are delivered by the world's clock: in virtual time at fixed frames.
  options.fetch.realTime = world_.realTime();
  fetcher_ =
      std::make_unique<AssetFetcher>(AssetSource::FromLocation(options.location), cache_, options.fetch);
  // The hook uses fetcher_ without a null check, so it is added after the fetcher exists and
  // removed before the fetcher is reset.
  pollHook_ = world_.AddFrameHook(FramePhase::PreUpdate, [this] { fetcher_->Poll(); });
  if (fetcher_->source().kind == AssetSource::Kind::Invalid) {
    // Goes through the ordinary failure path for its log line. An invalid source is not Http, so
    // no saved copy is tried and the state becomes Failed.
    OnManifestText(false, {}, "origen no valido: " + options.location);
    return;
  }
  // A manifest that leads out of the folder is left to FetchText, which refuses it with its log line.
  if (fetcher_->source().kind == AssetSource::Kind::Folder && options.manifestRead &&
      options.manifestRead->StillMatches(fetcher_->source().folder / kManifestFile) &&
      ResolvesInside(fetcher_->source().folder, fetcher_->source().folder / kManifestFile)) {
    manifest_ = options.manifestRead->manifest;
    state_ = State::Ready;
    return;
  }
  fetcher_->FetchText(kManifestFile, [this](bool ok, std::string text, std::string error) {
    OnManifestText(ok, std::move(text), std::move(error));
  });
}

// The order matters: the tasks use the catalogue and its fetcher, and the frame hook polls the
// fetcher, so both are stopped before the fetcher goes.
AssetCatalogue::~AssetCatalogue() {
  world_.tasks().StopOwnedBy(this);
  world_.RemoveFrameHook(pollHook_);
  fetcher_.reset();
}

// Settles the opening state. A text that arrives but does not parse is handled like a failed
// fetch, so a malformed manifest from a server also falls back to the saved copy. The copy is
// written only after a successful parse, which keeps a bad text from replacing a good one.
void AssetCatalogue::OnManifestText(bool ok, std::string text, std::string error) {
  const bool remote = fetcher_->source().kind == AssetSource::Kind::Http;
  if (ok) {
    std::string parseError;
    if (auto parsed = AssetManifest::Parse(text, parseError)) {
      manifest_ = std::make_shared<const AssetManifest>(std::move(*parsed));
      state_ = State::Ready;
      // Kept so that the catalogue still opens when the server cannot be reached later.
      if (remote && cache_.usable()) WriteWholeFileAtomic(cache_.ManifestCopyPath(), text);
      return;
    }
    error = "manifiesto mal formado: " + parseError;
  }
  Log::Error("[AssetCatalogue] ERROR: No se ha podido leer el catalogo de " + fetcher_->source().Describe() +
             " (" + error + ")");
  std::string copy;
  // Only Http sources have a saved copy to fall back on; a folder whose manifest cannot be read
  // fails directly.
  if (remote && cache_.usable() && ReadWholeFile(cache_.ManifestCopyPath(), copy)) {
    std::string parseError;
    if (auto parsed = AssetManifest::Parse(copy, parseError)) {
      Log::Warning("ATENCION: [AssetCatalogue] Se usa la copia guardada del catalogo.");
      manifest_ = std::make_shared<const AssetManifest>(std::move(*parsed));
      state_ = State::Ready;
      return;
    }
  }
  state_ = State::Failed;
}

// A second registration for the same type replaces the first. The decoder is looked up when a
// definition's JSON has been parsed; if there is none, the asset still loads but carries only its
// document.
void AssetCatalogue::RegisterDefinitionType(std::string type, DefinitionDecoder decoder) {
  decoders_[std::move(type)] = std::move(decoder);
}

// Clears the results so that a failed operation hands out no assets, not even those that did load.
void AssetCatalogue::Fail(AsyncOperationState& state, std::string error) {
  state.error = std::move(error);
  state.status = AsyncOperationStatus::Failed;
  state.results.clear();
  state.done = true;
}

AsyncOperationHandle AssetCatalogue::LoadAssetAsync(std::string key) {
  std::string name = key;
  return StartLoad(LoadMode::Single, {std::move(key)}, std::move(name));
}

// The debug name is built before the keys are moved away: keys a and b give "[a,b]".
AsyncOperationHandle AssetCatalogue::LoadAssetsAsync(std::vector<std::string> keys) {
  std::string name = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) name += (i ? "," : "") + keys[i];
  name += "]";
  return StartLoad(LoadMode::List, std::move(keys), std::move(name));
}

AsyncOperationHandle AssetCatalogue::LoadAssetsWithLabelAsync(std::string label) {
  std::string name = "label:" + label;
  return StartLoad(LoadMode::Label, {std::move(label)}, std::move(name));
}

// The handle and the task share one state, through which the task reports. Making the catalogue
// the task's owner lets the destructor stop it.
AsyncOperationHandle AssetCatalogue::StartLoad(LoadMode mode, std::vector<std::string> keys,
                                               std::string debugName) {
  auto state = std::make_shared<AsyncOperationState>();
  state->debugName = std::move(debugName);
  world_.tasks().Start(RunLoad(state, mode, std::move(keys)), this);
  return AsyncOperationHandle(state);
}

// An unknown key fails a single load but is only skipped in a list, where repeats are dropped too.
// The results therefore need not line up with the keys: a, x, a, b with x unknown gives the assets
// of a and b.
Task AssetCatalogue::RunLoad(std::shared_ptr<AsyncOperationState> state, LoadMode mode,
                             std::vector<std::string> keys) {
  co_await WaitUntil([this] { return state_ != State::Opening; });
  if (state_ == State::Failed) {
    Log::Error("[AssetCatalogue] ERROR: No se ha podido cargar el asset: " + state->debugName +
               " (catalogo no disponible)");
    Fail(*state, "catalogo no disponible");
    co_return;
  }
  std::vector<const AssetEntry*> entries;
  if (mode == LoadMode::Label) {
    entries = manifest_->WithLabel(keys.front());
  } else {
    std::unordered_set<std::string> seen;
    for (const std::string& key : keys) {
      if (!seen.insert(key).second) continue;
      const AssetEntry* entry = manifest_->Find(key);
      if (entry == nullptr) {
        if (mode == LoadMode::Single) {
          Log::Error("[AssetCatalogue] ERROR: Clave de asset desconocida: " + key);
          Fail(*state, "clave desconocida: " + key);
          co_return;
        }
        Log::Warning("ATENCION: [AssetCatalogue] Clave de asset desconocida: " + key);
        continue;
      }
      entries.push_back(entry);
    }
  }
  // Reached by a label that no entry carries, an empty list, or a list in which no key is known.
  if (entries.empty()) {
    Log::Error("[AssetCatalogue] ERROR: Ningun asset coincide con: " + state->debugName);
    Fail(*state, "ningun asset coincide");
    co_return;
  }
  std::vector<std::shared_ptr<AssetRequest>> requests;
  requests.reserve(entries.size());
  // Each chain starts with the asset's own key, so a definition that leads back to itself is
  // recognised.
  for (const AssetEntry* entry : entries) requests.push_back(Resolve(*entry, {entry->key}));
  co_await WaitUntil([&requests] {
    return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->done; });
  });
  // Checked only after every request is done. One failure fails the whole operation, and the error
  // kept is that of the first failed entry in request order, not the first in time.
  for (const auto& request : requests) {
    if (!request->result) {
      Fail(*state, request->entry->key + ": " + request->error);
      co_return;
    }
  }
  // When every handle was released during the load, the assets are not stored, so the state does
  // not keep them alive. The operation still counts as succeeded.
  if (state->referenceCount > 0) {
    for (const auto& request : requests) state->results.push_back(request->result);
  }
  state->status = AsyncOperationStatus::Succeeded;
  state->done = true;
}

std::shared_ptr<AssetCatalogue::AssetRequest> AssetCatalogue::Resolve(const AssetEntry& entry,
                                                                      std::vector<std::string> chain) {
  // loaded_ holds weak references: an asset is reused only while somebody still owns it. An
  // expired entry is erased and the asset is loaded afresh.
  if (const auto found = loaded_.find(entry.key); found != loaded_.end()) {
    if (auto live = found->second.lock()) {
      auto request = std::make_shared<AssetRequest>();
      request->entry = &entry;
      request->done = true;
      request->result = std::move(live);
      return request;
    }
    loaded_.erase(found);
  }
  // Callers that ask for a key while it is loading share one request, so its file is read and
  // decoded once.
  if (const auto found = resolving_.find(entry.key); found != resolving_.end()) return found->second;
  auto request = std::make_shared<AssetRequest>();
  request->entry = &entry;
  // Entered before the task starts, so that FinishRequest finds the entry to erase however early
  // the task ends.
  resolving_.emplace(entry.key, request);
  world_.tasks().Start(RunResolve(request, std::move(chain)), this);
  return request;
}

Task AssetCatalogue::RunResolve(std::shared_ptr<AssetRequest> request, std::vector<std::string> chain) {
  const AssetEntry& entry = *request->entry;
  std::string bytes;
  bool verified = false;
  // Kept at function scope: it lives across the suspension below.
  std::shared_ptr<const FetchJob> job;
  // Allows one repair. A damaged cached file fails the check and is evicted, so the second pass
  // fetches it anew; if that copy is wrong too, the request fails. A failed fetch ends the request
  // at once, without a second attempt.
  for (int attempt = 0; attempt < 2 && !verified; ++attempt) {
    if (!cache_.Contains(entry)) {
      job = fetcher_->Fetch(entry);
      co_await WaitUntil([&job] { return job->done; });
      if (!job->ok) {
        FinishRequest(*request, nullptr, job->error);
        co_return;
      }
    }
    bytes.clear();
    // A file put into the cache (or checked) earlier in this run and untouched since is not hashed again.
    const bool unchanged = cache_.VerifiedUnchanged(entry);
    // Even a file that needs no second hash has its length compared with the manifest, which
    // catches a read that came back short.
    if (ReadWholeFile(cache_.PathFor(entry), bytes) &&
        (unchanged ? bytes.size() == entry.size : Sha256::Of(bytes) == entry.sha256)) {
      if (!unchanged) cache_.MarkVerified(entry);
      verified = true;
    } else {
      // Changed on disk after it was verified: drop it and fetch it again once.
      Log::Warning("ATENCION: [AssetCatalogue] Fichero de cache danado, se descarga de nuevo: " + entry.key);
      cache_.Evict(entry);
    }
  }
  if (!verified) {
    FinishRequest(*request, nullptr, "fichero de cache danado");
    co_return;
  }

  auto asset = std::make_shared<LoadedAsset>();
  asset->key = entry.key;
  asset->type = entry.type;
  asset->file = cache_.PathFor(entry);
  std::string error;
  if (entry.type == "Sprite" || entry.type == "Texture") {
    // The four border numbers are passed in the order 0, 3, 2, 1: {1, 2, 3, 4} becomes {1, 4, 3,
    // 2}. An entry without a border gives four zeros.
    const std::array<int, 4> border = entry.border.value_or(std::array<int, 4>{});
    const SpriteBorder sides{static_cast<float>(border[0]), static_cast<float>(border[3]),
                             static_cast<float>(border[2]), static_cast<float>(border[1])};
    if (!decodeOnWorkers_) {
      asset->sprite = LoadSpriteFromMemory(bytes, entry.key, sides);
      if (!asset->sprite) {
        FinishRequest(*request, nullptr, "imagen no valida");
        co_return;
      }
      FinishRequest(*request, std::move(asset), {});
      co_return;
    }
    // Decoding is the slow part of a picture: it runs on a worker while frames go on, and several
    // pictures asked for in one frame decode side by side.
    if (!decodeWorkers_) decodeWorkers_ = std::make_unique<WorkerPool>(0, [] { EndDecodingThread(); });
    // A shared future, because the wait condition below is a std::function, which needs copyable
    // captures, and the task reads the result as well. The job owns its bytes and its copy of the
    // key, so it depends on nothing in this coroutine.
    std::shared_future<DecodedSprite> decoded =
        decodeWorkers_->Submit([bytes = std::move(bytes), key = entry.key, sides]() -> DecodedSprite {
          DecodedSprite result;
          std::shared_ptr<const SpriteImage> image = DecodeImage(bytes, key, result.error);
          if (image) result.sprite = Sprite::FromImage(key, std::move(image), sides);
          return result;
        });
    std::function<bool()> finished;
    if (world_.realTime()) {
      // A zero wait only asks whether the result is there, so the frame is never held up by a slow
      // picture.
      finished = [decoded] { return decoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    } else {
      // Virtual time: always the next frame, waiting for the worker if need be.
      const std::uint64_t nextFrame = world_.clock().frameCount() + 1;
      // A picture submitted in frame 10 is taken in frame 11, even if the worker finished during
      // frame 10; if it is still decoding in frame 11, that frame blocks. Arrival thus does not
      // depend on the worker's speed.
      const Clock* clock = &world_.clock();
      finished = [decoded, nextFrame, clock] {
        if (clock->frameCount() < nextFrame) return false;
        decoded.wait();
        return true;
      };
    }
    co_await WaitUntil(finished);
    const DecodedSprite& result = decoded.get();
    if (!result.sprite) {
      Log::Error(result.error);
      FinishRequest(*request, nullptr, "imagen no valida");
      co_return;
    }
    asset->sprite = result.sprite;
  } else if (entry.type == "AudioClip") {
    asset->audioClip = LoadAudioClipFromMemory(world_, bytes, entry.key);
    if (!asset->audioClip) {
      FinishRequest(*request, nullptr, "audio no valido");
      co_return;
    }
  } else if (entry.type == "Font") {
    // A font is handed out as a path into the cache, not as bytes, so its users depend on that
    // file staying there.
    asset->fontPath = asset->file;
  } else if (!IsMediaType(entry.type)) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, tested next.
    auto document = std::make_shared<nlohmann::json>(nlohmann::json::parse(bytes, nullptr, false));
    if (document->is_discarded()) {
      FinishRequest(*request, nullptr, "JSON mal formado");
      co_return;
    }
    asset->document = document;
    if (const auto decoder = decoders_.find(entry.type); decoder != decoders_.end()) {
      std::vector<std::shared_ptr<AssetRequest>> dependencies;
      if (decoder->second.dependencies) {
        for (const std::string& key : decoder->second.dependencies(*document)) {
          const AssetEntry* dependency = manifest_->Find(key);
          if (dependency == nullptr) {
            Log::Warning("ATENCION: [AssetCatalogue] " + entry.key +
                         " hace referencia a una clave desconocida: " + key);
            continue;
          }
          // If A refers to B and B back to A, the chain at B is {A, B}, so A is skipped and B is
          // decoded without it. The same warning covers a chain that has reached the depth limit.
          if (std::find(chain.begin(), chain.end(), key) != chain.end() ||
              chain.size() >= kMaxDependencyDepth) {
            Log::Warning("ATENCION: [AssetCatalogue] Referencia circular ignorada: " + entry.key + " -> " +
                         key);
            continue;
          }
          // Each reference gets its own copy of the chain, so two siblings that share a dependency
          // are not mistaken for a circle.
          std::vector<std::string> longer = chain;
          longer.push_back(key);
          dependencies.push_back(Resolve(*dependency, std::move(longer)));
        }
      }
      co_await WaitUntil([&dependencies] {
        return std::all_of(dependencies.begin(), dependencies.end(), [](const auto& d) { return d->done; });
      });
      // Gives null for a skipped or unknown key and for a dependency that failed to load; the
      // decoder decides whether it can do without. It refers to a local list, so a decoder must
      // not keep it beyond the call.
      const DependencyLookup lookup =
          [&dependencies](std::string_view key) -> std::shared_ptr<const LoadedAsset> {
        for (const auto& dependency : dependencies) {
          if (dependency->entry->key == key) return dependency->result;
        }
        return nullptr;
      };
      asset->object = decoder->second.decode(*document, lookup, error);
      if (!asset->object) {
        FinishRequest(*request, nullptr, error.empty() ? "definicion no valida" : error);
        co_return;
      }
    }
  }
  FinishRequest(*request, std::move(asset), {});
}

// The one way a request ends. Success is remembered weakly in loaded_, failure is only logged, and
// in both cases the key leaves resolving_, so a later load of a failed key tries again. Tasks
// waiting on the request hold their own reference and still see the outcome.
void AssetCatalogue::FinishRequest(AssetRequest& request, std::shared_ptr<const LoadedAsset> result,
                                   std::string error) {
  const std::string& key = request.entry->key;
  request.result = std::move(result);
  request.error = std::move(error);
  request.done = true;
  if (request.result) {
    loaded_[key] = request.result;
  } else {
    Log::Error("[AssetCatalogue] ERROR: No se ha podido cargar el asset: " + key + " (" + request.error +
               ")");
  }
  resolving_.erase(key);
}

// Entries with the same content are listed once, because the cache stores files by hash: two keys
// for one 100-byte file add 100 bytes to a download, not 200. Before a manifest is open the list
// is empty.
std::vector<const AssetEntry*> AssetCatalogue::MissingFiles(std::string_view label) const {
  std::vector<const AssetEntry*> missing;
  if (!manifest_) return missing;
  std::unordered_set<std::string_view> seen;
  for (const AssetEntry* entry : manifest_->WithLabel(label)) {
    if (!seen.insert(entry->sha256).second) continue;
    if (!cache_.Contains(*entry)) missing.push_back(entry);
  }
  return missing;
}

std::uint64_t AssetCatalogue::DownloadSizeOf(std::string_view label) const {
  std::uint64_t total = 0;
  for (const AssetEntry* entry : MissingFiles(label)) total += entry->size;
  return total;
}

AsyncOperationHandle AssetCatalogue::GetDownloadSizeAsync(std::string label) {
  auto state = std::make_shared<AsyncOperationState>();
  state->debugName = "downloadSize:" + label;
  world_.tasks().Start(RunDownloadSize(state, std::move(label)), this);
  return AsyncOperationHandle(state);
}

// Waits for the manifest first, since DownloadSizeOf would answer 0 without one, just as it does
// when nothing is missing.
Task AssetCatalogue::RunDownloadSize(std::shared_ptr<AsyncOperationState> state, std::string label) {
  co_await WaitUntil([this] { return state_ != State::Opening; });
  if (state_ == State::Failed) {
    Fail(*state, "catalogo no disponible");
    co_return;
  }
  state->downloadSize = static_cast<std::int64_t>(DownloadSizeOf(label));
  state->status = AsyncOperationStatus::Succeeded;
  state->done = true;
}

AsyncOperationHandle AssetCatalogue::DownloadDependenciesAsync(std::string label) {
  auto state = std::make_shared<AsyncOperationState>();
  state->debugName = "download:" + label;
  world_.tasks().Start(RunDownload(state, std::move(label)), this);
  return AsyncOperationHandle(state);
}

// Brings a label's missing files into the cache without decoding them, so the operation ends with
// no results. With nothing missing it succeeds with 0 of 0 bytes.
Task AssetCatalogue::RunDownload(std::shared_ptr<AsyncOperationState> state, std::string label) {
  co_await WaitUntil([this] { return state_ != State::Opening; });
  if (state_ == State::Failed) {
    Log::Error("[AssetCatalogue] ERROR: No se ha podido descargar la etiqueta: " + label +
               " (catalogo no disponible)");
    Fail(*state, "catalogo no disponible");
    co_return;
  }
  std::vector<std::shared_ptr<const FetchJob>> jobs;
  for (const AssetEntry* entry : MissingFiles(label)) {
    state->download.totalBytes += entry->size;
    jobs.push_back(fetcher_->Fetch(*entry));
  }
  // The condition also updates the progress each time it is tested, so it goes through all jobs
  // instead of stopping at the first unfinished one.
  co_await WaitUntil([&jobs, &state] {
    std::uint64_t received = 0;
    bool allDone = true;
    for (const auto& job : jobs) {
      // Capped at the entry's size so progress cannot pass the total: sizes 100 and 50 with 120
      // and 20 received count as 120 of 150.
      received += std::min(job->received, job->entry.size);
      allDone = allDone && job->done;
    }
    state->download.downloadedBytes = received;
    return allDone;
  });
  // All jobs have ended by now, so one bad file does not cut the others short. The log gives the
  // number of failures, the operation only the first error; a repeated call asks just for files
  // still missing.
  std::size_t failed = 0;
  std::string firstError;
  for (const auto& job : jobs) {
    if (job->ok) continue;
    if (failed++ == 0) firstError = job->entry.key + ": " + job->error;
  }
  if (failed > 0) {
    Log::Error("[AssetCatalogue] ERROR: No se ha podido descargar la etiqueta: " + label + " (" +
               std::to_string(failed) + " de " + std::to_string(jobs.size()) + " ficheros)");
    Fail(*state, firstError);
    co_return;
  }
  state->download.downloadedBytes = state->download.totalBytes;
  state->status = AsyncOperationStatus::Succeeded;
  state->done = true;
}

}  // namespace engine
