#pragma once

#include <vector>

#include "app/content/AssetInfo.h"
#include "engine/core/Component.h"

namespace Tavol_Assets {

// A base for behaviours that load assets: keeps its own list of registered loads and gives them back to
// the asset manager when the object is disabled.
class AssetsLoadingBase : public engine::Behaviour, public IAsyncLoadObject {
 public:
  std::vector<AssetInfo> listAssetsLoaded;
  int numItemsToLoad = 0;

  void AddToAssetsLoaded(AssetInfo assetInfo);
  bool IsLoaded() const override { return numItemsToLoad == static_cast<int>(listAssetsLoaded.size()); }
  // Hands the list to AssetsManager::ReleaseAssets and empties it.
  void ReleaseAssets();

  std::string KindName() const override { return "AssetsLoadingBase"; }

 protected:
  void OnDisable() override { ReleaseAssets(); }
};

}  // namespace Tavol_Assets
