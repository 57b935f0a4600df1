#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // The file is in place with the expected size (and not still incoming, see BeginIncoming).
  bool Contains(const AssetEntry& entry) const;
  // A fresh temporary name for a file on its way in.
  std::filesystem::path NewTemporaryPath(const AssetEntry& entry);
  // Moves a verified temporary file into place; false (and the temporary removed) when it cannot.
  bool Commit(const std::filesystem::path& temporary, const AssetEntry& entry);

  // Identity, size and modification time of a file, as the cache remembers a verified one.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // The file-system half of Commit, safe on any thread (it touches nothing of the cache's memory): the
  // verified temporary file is renamed to its place, its objects/ folder made the first time a rename
  // finds it missing; `stamp` is that of the placed file. False (and the temporary removed) when it cannot.
  bool MoveIntoPlace(const std::filesystem::path& temporary, const AssetEntry& entry, FileStamp& stamp) const;
  // The memory half: the placed file counts as checked (see MarkVerified) with the stamp MoveIntoPlace gave.
  void MarkVerified(const AssetEntry& entry, const FileStamp& stamp);

  // A file that a worker may move into place before its arrival is delivered counts as missing until
  // then, so that the main thread sees it arrive at one moment (a fixed frame in virtual time).
  void BeginIncoming(const AssetEntry& entry);
  void EndIncoming(const AssetEntry& entry);
  // Drops a cached file found to be wrong.
  void Evict(const AssetEntry& entry);

  // Notes that the cached file's bytes were just checked against the entry's hash (by Commit, or by a
  // reader that hashed them), together with the file's identity, size and modification time.
  void MarkVerified(const AssetEntry& entry);
  // The file was checked in this run and is, by identity, size and modification time, the same file
  // still: reading it needs no second hash. False for a file replaced, rewritten or never checked.
  bool VerifiedUnchanged(const AssetEntry& entry) const;

  std::filesystem::path ManifestCopyPath() const { return folder_ / "manifest.json"; }

 private:
  std::filesystem::path folder_;
  bool usable_ = false;
  std::uint64_t nextTemporary_ = 0;
  static bool StampOf(const std::filesystem::path& path, FileStamp& stamp);
  // By hash: the files checked in this run.
  std::unordered_map<std::string, FileStamp> verified_;
  // By hash: files on their way in (BeginIncoming), with how many arrivals are pending.
  std::unordered_map<std::string, int> incoming_;
};

}  // namespace engine
