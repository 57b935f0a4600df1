#pragma once

#include <string>
#include <utility>

#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AsyncOperationHandle.h"

namespace engine {

// A reference to one asset of the catalogue by key, as definitions carry them. It remembers the load it
// made: loading it again while that load is held gives the same operation instead of a new one.
//
// References live inside shared, otherwise immutable definitions, so the remembered load is the one
// thing about them that changes; it is a cache of the reference, not part of what it refers to.
class AssetReference {
 public:
  AssetReference() = default;
  explicit AssetReference(std::string key) : key_(std::move(key)) {}

  const std::string& key() const { return key_; }
  // True when it refers to something at all.
  bool RuntimeKeyIsValid() const { return !key_.empty(); }
  std::string ToString() const { return key_; }

  // The remembered load when it is still held; otherwise a new load, remembered.
  AsyncOperationHandle LoadAssetAsync(AssetCatalogue& catalogue) const;
  const AsyncOperationHandle& OperationHandle() const { return operation_; }
  bool IsValid() const { return operation_.IsValid(); }
  // Releases the remembered load (once) and forgets it.
  void ReleaseAsset() const;

  bool operator==(const AssetReference& other) const { return key_ == other.key_; }

 private:
  std::string key_;
  mutable AsyncOperationHandle operation_;
};

}  // namespace engine
