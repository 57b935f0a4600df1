/*
 * Stores files on disk under the hash of their content and remembers in memory which of them were
 * checked in this run. A file on its way in gets a name from NewTemporaryPath, is renamed into
 * objects/ by MoveIntoPlace and is then recorded by MarkVerified; Commit does the last two
 * together. The maps of checked and incoming files have no lock, so only MoveIntoPlace, which
 * reads nothing but the folder path, fits on a worker.
 */
#include "engine/assets/AssetCache.h"

#include <sys/stat.h>

#include <system_error>

namespace engine {

AssetCache::AssetCache(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::remove_all(folder_ / "tmp", ec);
  std::filesystem::create_directories(folder_ / "tmp", ec);
  std::filesystem::create_directories(folder_ / "objects", ec);
  // Errors above are not reported one by one; what counts is whether both folders exist in the
  // end.
  usable_ = !folder_.empty() && std::filesystem::is_directory(folder_ / "objects", ec) &&
            std::filesystem::is_directory(folder_ / "tmp", ec);
}

std::filesystem::path AssetCache::PathFor(const AssetEntry& entry) const {
  // The hash was checked to be 64 lowercase hex digits when the manifest was read.
  return folder_ / "objects" / entry.sha256.substr(0, 2) / entry.sha256;
}

bool AssetCache::Contains(const AssetEntry& entry) const {
  // A worker may already have renamed the file into place; until EndIncoming it must still look
  // missing.
  if (incoming_.count(entry.sha256) != 0) return false;
  std::error_code ec;
  // Only the size is compared, which is cheap. A file of the right size with wrong bytes is found
  // when its reader hashes it.
  const auto size = std::filesystem::file_size(PathFor(entry), ec);
  return !ec && size == entry.size;
}

std::filesystem::path AssetCache::NewTemporaryPath(const AssetEntry& entry) {
  // The counter keeps two fetches of the same content apart, as in <hash>.1 and <hash>.2. It can
  // start over in each run because tmp/ is emptied on opening.
  return folder_ / "tmp" / (entry.sha256 + "." + std::to_string(++nextTemporary_));
}

bool AssetCache::MoveIntoPlace(const std::filesystem::path& temporary, const AssetEntry& entry,
                               FileStamp& stamp) const {
  std::error_code ec;
  const std::filesystem::path target = PathFor(entry);
  // The objects/XX folders are made as they are first needed: one failed rename for each, instead of a
  // walk over every folder of the path for every file.
  std::filesystem::rename(temporary, target, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    // This error is ignored on purpose: another worker may have made the folder in the meantime,
    // and the second rename shows whether it is there.
    std::error_code made;
    std::filesystem::create_directory(target.parent_path(), made);
    ec.clear();
    std::filesystem::rename(temporary, target, ec);
  }
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // Without a stamp the file is simply hashed again when it is read.
  if (!StampOf(target, stamp)) stamp = FileStamp{};
  return true;
}

bool AssetCache::Commit(const std::filesystem::path& temporary, const AssetEntry& entry) {
  FileStamp stamp;
  if (!MoveIntoPlace(temporary, entry, stamp)) {
    // Forgets any earlier check, so whatever is at that place is hashed before it is used.
    verified_.erase(entry.sha256);
    return false;
  }
  MarkVerified(entry, stamp);
  return true;
}

void AssetCache::MarkVerified(const AssetEntry& entry, const FileStamp& stamp) {
  verified_[entry.sha256] = stamp;
}

void AssetCache::BeginIncoming(const AssetEntry& entry) { ++incoming_[entry.sha256]; }

void AssetCache::EndIncoming(const AssetEntry& entry) {
  const auto found = incoming_.find(entry.sha256);
  // Contains asks only whether the hash is present, so the entry has to go when its count reaches
  // zero. An end without a begin does nothing.
  if (found != incoming_.end() && --found->second <= 0) incoming_.erase(found);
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
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
  stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return true;
}

void AssetCache::MarkVerified(const AssetEntry& entry) {
  FileStamp stamp;
  if (StampOf(PathFor(entry), stamp)) {
    verified_[entry.sha256] = stamp;
  } else {
    // A file that cannot be examined loses its mark, so an old stamp never vouches for it.
    verified_.erase(entry.sha256);
  }
}

bool AssetCache::VerifiedUnchanged(const AssetEntry& entry) const {
  const auto found = verified_.find(entry.sha256);
  if (found == verified_.end()) return false;
  FileStamp now;
  // The file is examined afresh on each call. The empty stamp stored when MoveIntoPlace could not
  // read one does not match a real file, so such a file is hashed again.
  return StampOf(PathFor(entry), now) && now == found->second && now.size == entry.size;
}

}  // namespace engine
