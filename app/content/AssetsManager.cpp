/*
 * Opens the asset catalogue when the object wakes, registers the content decoders on it and
 * destroys it with the object. Start then asks how much of the premium group is still to be
 * fetched, and that one number is the state behind ArePremiumAssetsDownloaded. A premium download
 * runs through a panel built from a template, which reports back to OnAssetsDownloadCompleted. The
 * three typed loaders share one coroutine, LoadReference, and differ in the field they hand to
 * their callback and in the error they log. Work that needs the catalogue first checks that it
 * exists.
 */
#include "app/content/AssetsManager.h"

#include <algorithm>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/AppIdentity.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/WeakCall.h"

namespace Tavol_Assets {

namespace {
constexpr double kDownloadPanelDelay = 0.3;
}  // namespace

void AssetsManager::Awake() {
  // When RegisterInstance returns false nothing more is set up, so this object opens no catalogue
  // and Catalogue() stays null.
  if (!RegisterInstance()) return;
  // An empty location also leaves catalogue_ null, which is why the methods below test the pointer
  // before they use it.
  if (location.empty()) {
    engine::Log::Error("[AssetsManager] ERROR: No hay catalogo de contenidos configurado.");
    return;
  }
  engine::AssetCatalogue::Options options;
  options.location = location;
  options.fetch.userAgent = Tavol_Utils::kUserAgent;
  options.cacheFolder = cacheFolder;
  options.decodeOnWorkers = decodeOnWorkers;
  options.manifestRead = manifestRead;
  catalogue_ = std::make_unique<engine::AssetCatalogue>(world(), std::move(options));
  // Every reader of the catalogue gets decoded definitions.
  Tavol_Content::RegisterContentDefinitions(*catalogue_);
}

void AssetsManager::OnDestroy() {
  // catalogue_ is the sole owner, so raw pointers obtained from Catalogue() dangle from here on.
  catalogue_.reset();
  Singleton::OnDestroy();
}

void AssetsManager::Start() {
  SetLoaded();
  // The answer arrives later, through the callback. ArePremiumAssetsDownloaded compares the stored
  // size with zero, so 2048 means a download is pending and 0 means there is nothing left to
  // fetch.
  StartTask(GetDownloadSizeForPremiumAssets([this](std::int64_t size) {
    downloadSizeForPremiumAssets = size;
#ifndef NDEBUG
    engine::Log::Info("***Tamaño de descarga para assets premium: " + std::to_string(size));
#endif
  }));
}

AssetInfo AssetsManager::AddAsset(engine::AsyncOperationHandle operationHandle, bool canBeReleased) {
  AssetInfo info(std::move(operationHandle), canBeReleased);
  // The registry keeps its own copy of the info, and ReleaseAssets finds it again by comparing
  // handles.
  listAssetsLoaded.push_back(info);
  return info;
}

void AssetsManager::ReleaseAssets(const std::vector<AssetInfo>& listAssets) {
  // listAssets must not be listAssetsLoaded itself, because the erase below would shift the
  // elements under this loop.
  for (const AssetInfo& asset : listAssets) {
    if (asset.canBeReleased && asset.operationHandle.IsValid()) {
      // Finds the first registry entry with an equal handle. If the same handle was added twice,
      // one pass removes one entry.
      const auto registered = std::find_if(
          listAssetsLoaded.begin(), listAssetsLoaded.end(),
          [&asset](const AssetInfo& entry) { return entry.operationHandle == asset.operationHandle; });
      // The list is const, so the release goes through a copy. An asset that was never registered
      // is still released; only the erase is skipped.
      AssetInfo copy = asset;
      copy.Release();
      if (registered != listAssetsLoaded.end()) listAssetsLoaded.erase(registered);
    } else {
      engine::Log::Warning("El asset no se ha podido liberar: " + asset.operationHandle.DebugName());
    }
  }
}

engine::Task AssetsManager::GetDownloadSizeForPremiumAssets(std::function<void(std::int64_t)> downloadSize) {
  engine::AssetCatalogue* catalogue = Catalogue();
  // Without a catalogue the callback is not called at all, so a caller can't count on an answer.
  if (catalogue == nullptr) {
    engine::Log::Error("[AssetsManager] ERROR: No hay catalogo de assets para medir la descarga premium.");
    co_return;
  }
  engine::AsyncOperationHandle query = catalogue->GetDownloadSizeAsync(labelForPremium);
  // The lambda may capture query by reference because query lives in the coroutine frame, which
  // persists across the suspension.
  co_await engine::WaitUntil([&query] { return query.IsDone(); });
  // The size is read out before the handle is released, and the callback gets the plain number.
  const std::int64_t size = query.DownloadSize();
  query.Release();
  if (downloadSize) downloadSize(size);
}

void AssetsManager::DownloadPremiumAssets() {
  if (!downloadPanelTemplate) {
    engine::Log::Error("[AssetsManager] ERROR: No hay plantilla para el panel de descarga.");
    return;
  }
  engine::GameObject& panelObject = world().Instantiate(downloadPanelTemplate);
  AssetsDownloaderController* panel = panelObject.GetComponentInChildren<AssetsDownloaderController>(true);
  if (panel == nullptr) {
    engine::Log::Error(
        "[AssetsManager] ERROR: La plantilla del panel de descarga no tiene AssetsDownloaderController.");
    // The object has already been instantiated, so it is destroyed here; otherwise a panel without
    // a controller would stay in the world.
    world().Destroy(panelObject);
    return;
  }
  // A manager already set in the template is kept; this one only fills an empty reference.
  if (!panel->assetsManager) panel->assetsManager = engine::WeakRef<AssetsManager>(this);
  panel->DownloadAssetsWithKeyAfterDelay(labelForPremium, kDownloadPanelDelay);
  panel->eventOnDownloadCompleted.AddListener(engine::Call(this, &AssetsManager::OnAssetsDownloadCompleted));
}

void AssetsManager::OnAssetsDownloadCompleted(const AssetDownloadInfo& assetDownloadInfo) {
  // Both tests matter: a failed download, or one for another key, leaves the stored size and the
  // event untouched.
  if (assetDownloadInfo.asyncOperationHandle.Status() == engine::AsyncOperationStatus::Succeeded &&
      assetDownloadInfo.assetKey == labelForPremium) {
    engine::Log::Info("Assets premium marcados como descargados");
    // The size is cleared before the event fires, so a listener that asks
    // ArePremiumAssetsDownloaded already gets true.
    downloadSizeForPremiumAssets = 0;
    eventOnPremiumAssetsDownloaded.Invoke();
  }
  // The release happens whatever the outcome was, through a copy because the info is const.
  engine::AsyncOperationHandle handle = assetDownloadInfo.asyncOperationHandle;
  handle.Release();
}

engine::Task AssetsManager::LoadReference(
    const engine::AssetReference& reference, ReferenceKind kind,
    std::function<void(std::shared_ptr<const engine::LoadedAsset>)> done) {
  // Sampled before any load starts, since it decides below how a failure is reported.
  const bool remembered = reference.IsValid();
  engine::AsyncOperationHandle handle;
  if (remembered) {
    handle = reference.OperationHandle();
  } else if (engine::AssetCatalogue* catalogue = Catalogue()) {
    handle = reference.LoadAssetAsync(*catalogue);
  }
  co_await engine::WaitUntil([&handle] { return handle.IsDone(); });
  // A load the reference already held reports its outcome either way, with null for a failure.
  // Only a new load that failed goes on to the switch, where it is logged and done is not called.
  if (remembered || handle.Succeeded()) {
    done(handle.Succeeded() ? handle.Result() : nullptr);
    co_return;
  }
  switch (kind) {
    case ReferenceKind::Sprite:
      engine::Log::Error("[AssetsManager] ERROR: No se ha podido cargar el sprite con referencia: " +
                         reference.ToString());
      break;
    case ReferenceKind::Texture:
      engine::Log::Error("[AssetsManager] ERROR: No se ha podido cargar la textura con referencia: " +
                         reference.ToString());
      break;
    case ReferenceKind::AudioClip:
      engine::Log::Error("[AssetsManager] ERROR: No se ha podido cargar el audio con referencia: " +
                         reference.ToString());
      break;
  }
}

// Wraps callback so that LoadReference can stay unaware of the asset's type. The callback must
// hold a function, as it is called without a check.
engine::Task AssetsManager::LoadSpriteReference(const engine::AssetReference& referenceSprite,
                                                std::function<void(engine::SpriteHandle)> callback) {
  std::function<void(std::shared_ptr<const engine::LoadedAsset>)> done =
      [callback](std::shared_ptr<const engine::LoadedAsset> asset) {
        // Null reaches the callback when there is no asset or when the asset carries no sprite.
        callback(asset ? asset->sprite : nullptr);
      };
  engine::Task load = LoadReference(referenceSprite, ReferenceKind::Sprite, done);
  co_await load;
}

engine::Task AssetsManager::LoadTextureReference(const engine::AssetReference& referenceTexture2D,
                                                 std::function<void(engine::SpriteHandle)> callback) {
  std::function<void(std::shared_ptr<const engine::LoadedAsset>)> done =
      [callback](std::shared_ptr<const engine::LoadedAsset> asset) {
        // Textures are delivered through the sprite field too, so the result has the same type as
        // in LoadSpriteReference.
        callback(asset ? asset->sprite : nullptr);
      };
  engine::Task load = LoadReference(referenceTexture2D, ReferenceKind::Texture, done);
  co_await load;
}

engine::Task AssetsManager::LoadAudioClipReference(const engine::AssetReference& referenceAudioClip,
                                                   std::function<void(engine::AudioClipHandle)> callback) {
  std::function<void(std::shared_ptr<const engine::LoadedAsset>)> done =
      [callback](std::shared_ptr<const engine::LoadedAsset> asset) {
        // An asset of another kind, with no audio clip set, also gives null here.
        callback(asset ? asset->audioClip : nullptr);
      };
  engine::Task load = LoadReference(referenceAudioClip, ReferenceKind::AudioClip, done);
  co_await load;
}

}  // namespace Tavol_Assets
