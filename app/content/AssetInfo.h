#pragma once

#include <string>

#include "engine/assets/AsyncOperationHandle.h"

namespace Tavol_Assets {

// One registered load: the catalogue's handle and whether the registering code allows releasing it.
class AssetInfo {
 public:
  AssetInfo() = default;
  AssetInfo(engine::AsyncOperationHandle handle, bool releasable)
      : operationHandle(std::move(handle)), canBeReleased(releasable) {}

  engine::AsyncOperationHandle operationHandle;
  bool canBeReleased = true;

  // Releases the handle in the catalogue when it may be released; nothing otherwise.
  void Release() {
    if (canBeReleased) operationHandle.Release();
  }
  bool CanBeReleased() const { return canBeReleased; }
};

// One group download handed to listeners of the download panel: its handle and the label downloaded.
struct AssetDownloadInfo {
  engine::AsyncOperationHandle asyncOperationHandle;
  std::string assetKey;
};

// Objects that load assets asynchronously and report when they are ready.
class IAsyncLoadObject {
 public:
  virtual ~IAsyncLoadObject() = default;
  virtual bool IsLoaded() const = 0;
};

}  // namespace Tavol_Assets
