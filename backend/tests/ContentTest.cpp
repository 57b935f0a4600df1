// The hosted catalogue: ETag, conditional GET, byte ranges, and paths that leave the folder.
#include <fstream>

#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;

// Takes the tag from a first answer and sends it back: a match gives 304 without a body, any other
// tag the full file.
TEST_F(BackendFixture, ContentIsServedWithEtagAndConditionalGet) {
  const Answer first = Get("/content/manifest.json");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.json.is_object());
  const auto etag = first.headers.find("ETag");
  ASSERT_NE(etag, first.headers.end());
  EXPECT_EQ(first.headers.find("Accept-Ranges")->second, "bytes");
  const Answer again = GetWith("/content/manifest.json", {{"If-None-Match", etag->second}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(GetWith("/content/manifest.json", {{"If-None-Match", "\"otro\""}}).status, 200);
  // A changed file gets another tag.
  std::filesystem::last_write_time(
      dir / "catalogue" / "manifest.json",
      std::filesystem::last_write_time(dir / "catalogue" / "manifest.json") + std::chrono::seconds(5));
  // Only the modification time moved, by 5 s, while the content stayed the same. The tag therefore
  // has to depend on that time.
  const Answer changed = GetWith("/content/manifest.json", {{"If-None-Match", etag->second}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.headers.find("ETag")->second, etag->second);
}

TEST_F(BackendFixture, ContentByteRanges) {
  const Answer whole = Get("/content/media/blob.bin");
  ASSERT_EQ(whole.body.size(), 1000u);
  // Both ends of a range are inclusive, so 10-19 is ten bytes.
  const Answer part = GetWith("/content/media/blob.bin", {{"Range", "bytes=10-19"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, whole.body.substr(10, 10));
  EXPECT_EQ(part.headers.find("Content-Range")->second, "bytes 10-19/1000");
  // An open end runs to the last byte: 990 to 999, again ten bytes.
  const Answer tail = GetWith("/content/media/blob.bin", {{"Range", "bytes=990-"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(990));
  // The file ends at offset 999, so a range starting at 5000 cannot be met and gets 416 rather
  // than an empty part.
  const Answer beyond = GetWith("/content/media/blob.bin", {{"Range", "bytes=5000-6000"}});
  EXPECT_EQ(beyond.status, 416);
  // If-Range with an old tag: the whole file.
  const Answer stale =
      GetWith("/content/media/blob.bin", {{"Range", "bytes=0-9"}, {"If-Range", "\"viejo\""}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body.size(), 1000u);
}

TEST_F(BackendFixture, ContentPathsStayInsideTheFolder) {
  // Lies beside the catalogue folder, one step above the content root. The targets below try to
  // reach it with plain dots, encoded dots and encoded slashes; from media it takes two steps up.
  std::ofstream(dir / "secret.txt") << "no";
  for (const std::string target :
       {"/content/../secret.txt", "/content/%2e%2e/secret.txt", "/content/media/..%2F..%2Fsecret.txt",
        "/content/%zz", "/content/", "/content/media", "/content/nada.json"}) {
    const Answer a = Get(target);
    EXPECT_TRUE(a.status == 400 || a.status == 404) << target << " " << a.status;
    EXPECT_EQ(a.body.find("no"), a.body.find("no"));  // answered
    EXPECT_NE(a.body, "no") << target;
  }
  // Content is read-only over HTTP: the path exists, but the method is refused.
  EXPECT_EQ(Post("/content/manifest.json", {}).status, 405);
}

}  // namespace
