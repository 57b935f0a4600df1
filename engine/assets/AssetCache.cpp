#include "engine/assets/AssetCache.h"

#include <system_error>

namespace engine {

AssetCache::AssetCache(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::remove_all(folder_ / "tmp", ec);
  std::filesystem::create_directories(folder_ / "tmp", ec);
  std::filesystem::create_directories(folder_ / "objects", ec);
  usable_ = !folder_.empty() && std::filesystem::is_directory(folder_ / "objects", ec) &&
            std::filesystem::is_directory(folder_ / "tmp", ec);
}

std::filesystem::path AssetCache::PathFor(const AssetEntry& entry) const {
  // The hash was checked to be 64 lowercase hex digits when the manifest was read.
  return folder_ / "objects" / entry.sha256.substr(0, 2) / entry.sha256;
}

bool AssetCache::Contains(const AssetEntry& entry) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(PathFor(entry), ec);
  return !ec && size == entry.size;
}

std::filesystem::path AssetCache::NewTemporaryPath(const AssetEntry& entry) {
  return folder_ / "tmp" / (entry.sha256 + "." + std::to_string(++nextTemporary_));
}

bool AssetCache::Commit(const std::filesystem::path& temporary, const AssetEntry& entry) {
  std::error_code ec;
  const std::filesystem::path target = PathFor(entry);
  std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

void AssetCache::Evict(const AssetEntry& entry) {
  std::error_code ec;
  std::filesystem::remove(PathFor(entry), ec);
}

}  // namespace engine
