#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetFetcher.h"
#include "engine/assets/AssetManifest.h"
#include "engine/assets/AsyncOperationHandle.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Task.h"
#include "engine/core/WorkerPool.h"

namespace engine {

class World;

// Gives the decoded asset of a dependency key (null when it could not be loaded).
using DependencyLookup = std::function<std::shared_ptr<const LoadedAsset>(std::string_view key)>;

// Turns a definition file of one type into an object. `dependencies` names the keys the definition
// refers to directly and that are loaded (and decoded) before it; `decode` builds the object or returns
// null with an error text.
struct DefinitionDecoder {
  std::function<std::vector<std::string>(const nlohmann::json& document)> dependencies;
  std::function<std::shared_ptr<const AssetObject>(const nlohmann::json& document,
                                                   const DependencyLookup& lookup, std::string& error)>
      decode;
};

// The asset catalogue: a manifest of keyed, typed, labelled files at a source (a folder, a file:// URL or
// an http(s):// server) and a cache of verified files in the device's data folder.
//
// Every load reads from the cache; a file that is not there yet is fetched from the source on demand
// (checked against its hash before it is used). A label's files can also be fetched as a group with
// progress. Results are decoded once per key and shared while any load holds them: "Sprite"/"Texture"
// become pixels, "AudioClip" its format and length, "Font" a file path, every other type a JSON document
// (and an object, when a decoder is registered for the type).
//
// Everything happens on the world's run loop: the source is polled from a PreUpdate frame hook and the
// operations are tasks of the world's scheduler; nothing blocks a frame on the network. Operations never
// throw: a failure is a handle whose status is Failed, with an error text and a log line.
class AssetCatalogue {
 public:
  struct Options {
    std::string location;
    // Where verified files are kept; empty = "asset-cache" in the world's data folder.
    std::filesystem::path cacheFolder;
    AssetFetcher::Options fetch;  // its realTime is the world's
    // Pictures are decoded on worker threads, several at once; false decodes each on the main thread in
    // the frame its file is ready.
    bool decodeOnWorkers = true;
  };
  enum class State { Opening, Ready, Failed };

  AssetCatalogue(World& world, Options options);
  ~AssetCatalogue();
  AssetCatalogue(const AssetCatalogue&) = delete;
  AssetCatalogue& operator=(const AssetCatalogue&) = delete;

  State state() const { return state_; }
  // Null until the manifest has been read.
  const AssetManifest* manifest() const { return manifest_ ? &*manifest_ : nullptr; }
  const AssetSource& source() const { return fetcher_->source(); }
  AssetCache& cache() { return cache_; }

  void RegisterDefinitionType(std::string type, DefinitionDecoder decoder);

  // One asset by key.
  AsyncOperationHandle LoadAssetAsync(std::string key);
  // Every asset of a list of keys: their union in request order, each once. Keys the catalogue does not
  // know match nothing (warning line); the load fails when none matches or any match fails to load.
  AsyncOperationHandle LoadAssetsAsync(std::vector<std::string> keys);
  // Every asset carrying the label, in manifest order.
  AsyncOperationHandle LoadAssetsWithLabelAsync(std::string label);
  // Bytes of the label's files that are not in the cache yet (DownloadSize() of the handle).
  AsyncOperationHandle GetDownloadSizeAsync(std::string label);
  // Fetches the label's files that are not in the cache yet, with progress in bytes.
  AsyncOperationHandle DownloadDependenciesAsync(std::string label);
  // The same measure as GetDownloadSizeAsync, now; 0 while the manifest is not read.
  std::uint64_t DownloadSizeOf(std::string_view label) const;

  // One reference fewer on the operation; false when the handle was already invalid.
  static bool Release(AsyncOperationHandle& handle) { return handle.Release(); }

 private:
  struct AssetRequest {
    const AssetEntry* entry = nullptr;
    bool done = false;
    std::shared_ptr<const LoadedAsset> result;
    std::string error;
  };
  enum class LoadMode { Single, List, Label };

  void OnManifestText(bool ok, std::string text, std::string error);
  AsyncOperationHandle StartLoad(LoadMode mode, std::vector<std::string> keys, std::string debugName);
  Task RunLoad(std::shared_ptr<AsyncOperationState> state, LoadMode mode, std::vector<std::string> keys);
  Task RunDownloadSize(std::shared_ptr<AsyncOperationState> state, std::string label);
  Task RunDownload(std::shared_ptr<AsyncOperationState> state, std::string label);
  std::shared_ptr<AssetRequest> Resolve(const AssetEntry& entry, std::vector<std::string> chain);
  Task RunResolve(std::shared_ptr<AssetRequest> request, std::vector<std::string> chain);
  void FinishRequest(AssetRequest& request, std::shared_ptr<const LoadedAsset> result, std::string error);
  static void Fail(AsyncOperationState& state, std::string error);
  std::vector<const AssetEntry*> MissingFiles(std::string_view label) const;

  World& world_;
  bool decodeOnWorkers_ = true;
  AssetCache cache_;
  std::unique_ptr<AssetFetcher> fetcher_;
  State state_ = State::Opening;
  std::optional<AssetManifest> manifest_;
  std::map<std::string, DefinitionDecoder, std::less<>> decoders_;
  std::unordered_map<std::string, std::weak_ptr<const LoadedAsset>> loaded_;
  std::unordered_map<std::string, std::shared_ptr<AssetRequest>> resolving_;
  // Pictures are decoded here, off the main thread (see RunResolve). Declared last: it is emptied and
  // joined before anything a job could refer to goes away (jobs hold only their own bytes).
  std::unique_ptr<WorkerPool> decodeWorkers_;
  std::uint64_t pollHook_ = 0;
};

}  // namespace engine
