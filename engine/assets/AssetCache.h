#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/assets/AssetManifest.h"

namespace engine {

// The device's store of verified asset files, kept by content: a file lives at objects/<sha256> and is
// put there only after its hash was checked, so its presence means it is whole and right. Files on their
// way in are written under tmp/ first; whatever is left there from an interrupted run is removed when the
// cache opens.
class AssetCache {
 public:
  explicit AssetCache(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  bool usable() const { return usable_; }

  std::filesystem::path PathFor(const AssetEntry& entry) const;
  // The file is in place with the expected size.
  bool Contains(const AssetEntry& entry) const;
  // A fresh temporary name for a file on its way in.
  std::filesystem::path NewTemporaryPath(const AssetEntry& entry);
  // Moves a verified temporary file into place; false (and the temporary removed) when it cannot.
  bool Commit(const std::filesystem::path& temporary, const AssetEntry& entry);
  // Drops a cached file found to be wrong.
  void Evict(const AssetEntry& entry);

  std::filesystem::path ManifestCopyPath() const { return folder_ / "manifest.json"; }

 private:
  std::filesystem::path folder_;
  bool usable_ = false;
  std::uint64_t nextTemporary_ = 0;
};

}  // namespace engine
