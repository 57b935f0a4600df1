#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "engine/assets/AssetCache.h"
#include "engine/assets/Sha256.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

using engine::AssetCache;
using engine::AssetEntry;

AssetEntry EntryFor(const std::string& bytes) {
  AssetEntry entry;
  entry.key = "pictures/vaca";
  entry.type = "Sprite";
  entry.file = "media/vaca.png";
  entry.size = bytes.size();
  entry.sha256 = engine::Sha256::Of(bytes);
  return entry;
}

// Puts the bytes into the cache the way the fetcher does: a temporary file, then Commit.
void PutIn(AssetCache& cache, const AssetEntry& entry, const std::string& bytes) {
  const std::filesystem::path temporary = cache.NewTemporaryPath(entry);
  ASSERT_TRUE(engine::WriteWholeFileAtomic(temporary, bytes));
  ASSERT_TRUE(cache.Commit(temporary, entry));
}

// A committed file is trusted without a second hash only while it is, by identity, size and time, the
// file that was checked; every way of changing it afterwards brings the hash back.
TEST(AssetCacheTest, CommittedFileIsTrustedUntilItChanges) {
  const std::string bytes = "0123456789abcdef";
  struct Case {
    const char* name;
    std::function<void(AssetCache&, const AssetEntry&)> change;
    bool trusted;
  };
  const Case cases[] = {
      {"untouched", [](AssetCache&, const AssetEntry&) {}, true},
      {"replaced by another file of the same size",
       [](AssetCache& cache, const AssetEntry& entry) {
         engine::WriteWholeFileAtomic(cache.PathFor(entry), "fedcba9876543210");
       },
       false},
      {"rewritten in place, same size",
       [](AssetCache& cache, const AssetEntry& entry) {
         std::ofstream(cache.PathFor(entry), std::ios::binary | std::ios::in | std::ios::out) << "X";
         // The coarse file clock may not have moved: the time is set apart explicitly.
         std::filesystem::last_write_time(
             cache.PathFor(entry),
             std::filesystem::last_write_time(cache.PathFor(entry)) + std::chrono::seconds(1));
       },
       false},
      {"cut short",
       [](AssetCache& cache, const AssetEntry& entry) {
         std::filesystem::resize_file(cache.PathFor(entry), 3);
       },
       false},
      {"removed",
       [](AssetCache& cache, const AssetEntry& entry) { std::filesystem::remove(cache.PathFor(entry)); },
       false},
      {"evicted", [](AssetCache& cache, const AssetEntry& entry) { cache.Evict(entry); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    AssetCache cache(dir / "cache");
    ASSERT_TRUE(cache.usable());
    const AssetEntry entry = EntryFor(bytes);
    PutIn(cache, entry, bytes);
    c.change(cache, entry);
    EXPECT_EQ(cache.VerifiedUnchanged(entry), c.trusted);
  }
}

// What a cache opened later finds on disk was checked by an earlier run only: it is hashed again once,
// then trusted.
TEST(AssetCacheTest, FileFromAnEarlierRunIsTrustedOnlyOnceMarked) {
  const std::string bytes = "0123456789abcdef";
  testsupport::TempDir dir;
  const AssetEntry entry = EntryFor(bytes);
  {
    AssetCache first(dir / "cache");
    PutIn(first, entry, bytes);
  }
  AssetCache later(dir / "cache");
  ASSERT_TRUE(later.Contains(entry));
  EXPECT_FALSE(later.VerifiedUnchanged(entry));
  later.MarkVerified(entry);
  EXPECT_TRUE(later.VerifiedUnchanged(entry));
}

// The file-system half of a commit, as a worker makes it: the objects folder is made when missing, a
// target that cannot be written fails with the temporary removed, and a file announced as incoming counts
// as missing until its arrival ends.
TEST(AssetCacheTest, MoveIntoPlaceMakesItsFolderAndAnIncomingFileCountsAsMissing) {
  testsupport::TempDir dir;
  AssetCache cache(dir / "cache");
  const std::string bytes = "0123456789abcdef";
  const AssetEntry entry = EntryFor(bytes);
  ASSERT_FALSE(std::filesystem::exists(cache.PathFor(entry).parent_path()));
  cache.BeginIncoming(entry);
  std::filesystem::path temporary = cache.NewTemporaryPath(entry);
  ASSERT_TRUE(engine::WriteWholeFileAtomic(temporary, bytes));
  AssetCache::FileStamp stamp;
  ASSERT_TRUE(cache.MoveIntoPlace(temporary, entry, stamp));
  EXPECT_TRUE(std::filesystem::is_regular_file(cache.PathFor(entry)));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(stamp.size, bytes.size());
  EXPECT_FALSE(cache.Contains(entry));
  cache.EndIncoming(entry);
  EXPECT_TRUE(cache.Contains(entry));
  EXPECT_FALSE(cache.VerifiedUnchanged(entry));
  cache.MarkVerified(entry, stamp);
  EXPECT_TRUE(cache.VerifiedUnchanged(entry));

  // The folder of another prefix is a file: the move fails and the temporary is gone.
  const AssetEntry other = EntryFor("another file");
  ASSERT_TRUE(engine::WriteWholeFileAtomic(cache.PathFor(other).parent_path(), "not a folder"));
  temporary = cache.NewTemporaryPath(other);
  ASSERT_TRUE(engine::WriteWholeFileAtomic(temporary, "another file"));
  EXPECT_FALSE(cache.MoveIntoPlace(temporary, other, stamp));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_FALSE(cache.Contains(other));
}

}  // namespace
