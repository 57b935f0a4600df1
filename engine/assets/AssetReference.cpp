/*
 * Keeps one load per reference: repeated loads return the same operation without raising its
 * count.
 */
#include "engine/assets/AssetReference.h"

namespace engine {

AsyncOperationHandle AssetReference::LoadAssetAsync(AssetCatalogue& catalogue) const {
  if (operation_.IsValid()) return operation_;
  operation_ = catalogue.LoadAssetAsync(key_);
  return operation_;
}

void AssetReference::ReleaseAsset() const {
  operation_.Release();
  // Other holders may keep the operation valid, so the handle is dropped for the next load to
  // start afresh.
  operation_ = AsyncOperationHandle();
}

}  // namespace engine
