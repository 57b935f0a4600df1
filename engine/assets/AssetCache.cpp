#include "engine/assets/AssetCache.h"

#include <sys/stat.h>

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
    verified_.erase(entry.sha256);
    return false;
  }
  MarkVerified(entry);
  return true;
}

void AssetCache::Evict(const AssetEntry& entry) {
  verified_.erase(entry.sha256);
  std::error_code ec;
  std::filesystem::remove(PathFor(entry), ec);
}

bool AssetCache::StampOf(const std::filesystem::path& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return true;
}

void AssetCache::MarkVerified(const AssetEntry& entry) {
  FileStamp stamp;
  if (StampOf(PathFor(entry), stamp)) {
    verified_[entry.sha256] = stamp;
  } else {
    verified_.erase(entry.sha256);
  }
}

bool AssetCache::VerifiedUnchanged(const AssetEntry& entry) const {
  const auto found = verified_.find(entry.sha256);
  if (found == verified_.end()) return false;
  FileStamp now;
  return StampOf(PathFor(entry), now) && now == found->second && now.size == entry.size;
}

}  // namespace engine
