/*
 * Appends registered loads to the list and, on release, hands that list to the live AssetsManager,
 * if any, before emptying it.
 */
#include "app/content/AssetsLoadingBase.h"

#include "app/content/AssetsManager.h"

namespace Tavol_Assets {

void AssetsLoadingBase::AddToAssetsLoaded(AssetInfo assetInfo) {
  listAssetsLoaded.push_back(std::move(assetInfo));
  ++numItemsToLoad;
}

void AssetsLoadingBase::ReleaseAssets() {
  if (AssetsManager* manager = AssetsManager::Instance()) manager->ReleaseAssets(listAssetsLoaded);
  listAssetsLoaded.clear();
}

}  // namespace Tavol_Assets
