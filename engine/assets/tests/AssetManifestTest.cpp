#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetManifest.h"

namespace {

using engine::AssetManifest;
using engine::IsSafeAssetName;

const std::string kHash(64, 'a');

std::string ManifestWith(const std::string& entry) {
  return R"({"formatVersion": 1, "assets": [)" + entry + "]}";
}

std::string Entry(const std::string& key, const std::string& file, const std::string& extra = "") {
  return R"({"key": ")" + key + R"(", "type": "Sprite", "labels": ["PRELOAD"], "file": ")" + file +
         R"(", "size": 10, "sha256": ")" + kHash + "\"" + extra + "}";
}

TEST(AssetManifest, SafeNamesTable) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"pictures/vaca", true},
      {"defs/slot_so/x.json", true},
      {"narration/0a1b-c_d.ogg", true},
      {"../etc/passwd", false},
      {"a/../b", false},
      {"/abs/path", false},
      {"a//b", false},
      {"a/./b", false},
      {"", false},
      {"trailing/", false},
      {"Upper", false},
      {"sp ace", false},
      {"back\\slash", false},
      {"percent%2e", false},
      {"ok.file.png", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeAssetName(c.name), c.safe) << c.name;
  EXPECT_TRUE(engine::IsSafeAssetFileName("defs/Slot_SO/x.json"));
  EXPECT_FALSE(engine::IsSafeAssetFileName("defs/../Slot_SO/x.json"));
  EXPECT_FALSE(engine::IsSafeAssetFileName("C:/x"));
}

TEST(AssetManifest, ParsesEntriesAndFindsByKeyAndLabel) {
  const std::string text =
      R"({"formatVersion": 1, "assets": [)" + Entry("a", "files/a", R"(, "border": [1,2,3,4])") + "," +
      R"({"key": "b", "type": "Slot_SO", "labels": ["FREEMIUM", "PRIMERO"], "file": "files/b",
                               "size": 3, "sha256": ")" +
      kHash + R"("}]})";
  std::string error;
  const auto manifest = AssetManifest::Parse(text, error);
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->entries().size(), 2u);
  ASSERT_NE(manifest->Find("a"), nullptr);
  EXPECT_EQ((*manifest->Find("a")->border)[2], 3);
  EXPECT_EQ(manifest->Find("b")->size, 3u);
  EXPECT_EQ(manifest->Find("missing"), nullptr);
  ASSERT_EQ(manifest->WithLabel("PRIMERO").size(), 1u);
  EXPECT_EQ(manifest->WithLabel("PRIMERO")[0]->key, "b");
  EXPECT_TRUE(manifest->WithLabel("PREMIUM").empty());
}

TEST(AssetManifest, FileSizesUpToTheLimitOnly) {
  for (const std::uint64_t size : {AssetManifest::kMaxFileSize, AssetManifest::kMaxFileSize + 1,
                                   std::uint64_t{18446744073709551615ull}}) {
    SCOPED_TRACE(size);
    const std::string text = R"({"formatVersion": 1, "assets": [{"key": "a", "type": "Texture", "file": "a",
        "size": )" + std::to_string(size) +
                             R"(, "sha256": ")" + kHash + R"("}]})";
    std::string error;
    EXPECT_EQ(AssetManifest::Parse(text, error).has_value(), size <= AssetManifest::kMaxFileSize) << error;
  }
}

TEST(AssetManifest, RefusesBadManifests) {
  const std::string cases[] = {
      "not json",
      "[]",
      R"({"formatVersion": 2, "assets": []})",
      R"({"formatVersion": 1})",
      ManifestWith(Entry("../x", "files/x")),
      ManifestWith(Entry("x", "/etc/passwd")),
      ManifestWith(Entry("x", "files/../../x")),
      ManifestWith(Entry("X", "files/x")),
      ManifestWith(Entry("x", "files/x") + "," + Entry("x", "files/y")),
      ManifestWith(R"({"key": "x", "type": "Sprite", "file": "f", "size": 1, "sha256": "ABC"})"),
      ManifestWith(R"({"key": "x", "type": "Sprite", "file": "f", "size": -1, "sha256": ")" + kHash + "\"}"),
      ManifestWith(R"({"key": "x", "type": "Sprite", "file": "f", "sha256": ")" + kHash + "\"}"),
      ManifestWith(Entry("x", "files/x", R"(, "border": [1,2])")),
      ManifestWith(
          R"({"key": "x", "type": "Sprite", "labels": "PRELOAD", "file": "f", "size": 1, "sha256": ")" +
          kHash + "\"}"),
  };
  for (const std::string& text : cases) {
    std::string error;
    EXPECT_FALSE(AssetManifest::Parse(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
