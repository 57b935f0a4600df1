#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/core/Singleton.h"
#include "engine/assets/AssetReference.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"

namespace engine {
class AssetCatalogue;
struct AssetManifestFile;
}  // namespace engine

namespace Tavol_Assets {

// The program's single point of contact with the asset catalogue, and its owner: it opens the catalogue
// (and teaches it the content definitions) when its object wakes and keeps it for the whole run. It holds
// the registry of every loaded asset (so it can be released later), the download of the "PREMIUM" group
// behind its confirmation panel, and whether that group is already on the device.
class AssetsManager : public Tavol_Utils::Singleton<AssetsManager> {
 public:
  // Editor data.
  std::string labelForPreload = "PRELOAD";
  std::string labelForFreemium = "FREEMIUM";
  std::string labelForPremium = "PREMIUM";
  // Builds one content download panel (an object carrying an AssetsDownloaderController).
  engine::Prefab downloadPanelTemplate;
  // Where the catalogue comes from: a folder, a file:// or an http(s):// URL. Set before the object wakes.
  std::string location;
  // Where verified files are kept; empty: "asset-cache" in the world's data folder.
  std::filesystem::path cacheFolder;
  // Pictures are decoded on worker threads (see engine::AssetCatalogue::Options).
  bool decodeOnWorkers = true;
  // The catalogue's manifest as already read, if it has been (see engine::AssetCatalogue::Options).
  std::shared_ptr<const engine::AssetManifestFile> manifestRead;

  // State.
  std::vector<AssetInfo> listAssetsLoaded;
  std::int64_t downloadSizeForPremiumAssets = 0;
  engine::Event<> eventOnPremiumAssetsDownloaded;

  // Wraps the handle, appends it to the registry and returns it.
  AssetInfo AddAsset(engine::AsyncOperationHandle operationHandle, bool canBeReleased);
  // Releases each given asset that may be released and is still valid, and removes it from the registry;
  // the others only log "El asset no se ha podido liberar: <debug name>". The caller's list is not changed.
  void ReleaseAssets(const std::vector<AssetInfo>& listAssets);

  void DownloadPremiumAssets();
  bool ArePremiumAssetsDownloaded() const { return downloadSizeForPremiumAssets == 0; }
  engine::Task GetDownloadSizeForPremiumAssets(std::function<void(std::int64_t)> downloadSize);
  void OnAssetsDownloadCompleted(const AssetDownloadInfo& assetDownloadInfo);

  // Load through the reference (which remembers the load); not registered. The reference must outlive
  // the task. On failure the error line is logged and the callback is not called.
  engine::Task LoadSpriteReference(const engine::AssetReference& referenceSprite,
                                   std::function<void(engine::SpriteHandle)> callback);
  engine::Task LoadTextureReference(const engine::AssetReference& referenceTexture2D,
                                    std::function<void(engine::SpriteHandle)> callback);
  engine::Task LoadAudioClipReference(const engine::AssetReference& referenceAudioClip,
                                      std::function<void(engine::AudioClipHandle)> callback);

  // The application's catalogue; null until the object has woken, or when no location was given.
  engine::AssetCatalogue* Catalogue() const { return catalogue_.get(); }

  std::string KindName() const override { return "AssetsManager"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  enum class ReferenceKind { Sprite, Texture, AudioClip };
  engine::Task LoadReference(const engine::AssetReference& reference, ReferenceKind kind,
                             std::function<void(std::shared_ptr<const engine::LoadedAsset>)> done);

  std::unique_ptr<engine::AssetCatalogue> catalogue_;
};

}  // namespace Tavol_Assets
