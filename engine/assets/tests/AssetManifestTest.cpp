/*
 * Feeds JSON text to AssetManifest::Parse and checks either the entries that come back or the
 * error it writes to its out parameter; the rules for asset names are checked directly on their
 * own functions. The manifests are built in memory by pasting fragments between raw strings, so no
 * asset file has to exist. The earlier tests look at single fields or only at whether parsing
 * succeeded. The last one flattens a parsed manifest into a line of text, so that one string
 * comparison covers good and bad input alike. The tests share nothing but constant data and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetManifest.h"

namespace {

using engine::AssetManifest;
using engine::IsSafeAssetName;

// Has the form of a SHA-256 in hex, 64 lowercase digits, which is enough here because Parse gets
// only the text and no file to hash.
const std::string kHash(64, 'a');

// The argument is pasted in as it stands, so it may hold several entries joined by commas, or
// deliberately broken ones.
std::string ManifestWith(const std::string& entry) {
  return R"({"formatVersion": 1, "assets": [)" + entry + "]}";
}

// The extra text lands straight after the hash's closing quote, so it must bring its own leading
// comma, as in `, "border": [1,2]`. Nothing is escaped: a quote or backslash in key or file would
// change the JSON itself.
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
  // File names may hold capitals, which keys may not ("Upper" is refused in the table above), but
  // going up a folder is refused for both.
  EXPECT_TRUE(engine::IsSafeAssetFileName("defs/Slot_SO/x.json"));
  EXPECT_FALSE(engine::IsSafeAssetFileName("defs/../Slot_SO/x.json"));
  // Capitals pass in this function, so it is the colon that has to be refused here.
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
  // Stops the test on failure, since the lines below dereference the manifest; the same holds for
  // the later ASSERT on Find and on the label count.
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->entries().size(), 2u);
  ASSERT_NE(manifest->Find("a"), nullptr);
  EXPECT_EQ((*manifest->Find("a")->border)[2], 3);
  EXPECT_EQ(manifest->Find("b")->size, 3u);
  EXPECT_EQ(manifest->Find("missing"), nullptr);
  ASSERT_EQ(manifest->WithLabel("PRIMERO").size(), 1u);
  EXPECT_EQ(manifest->WithLabel("PRIMERO")[0]->key, "b");
  // A label that no entry carries gives an empty list, not an error, even with the similar
  // FREEMIUM present.
  EXPECT_TRUE(manifest->WithLabel("PREMIUM").empty());
}

// The limit itself is accepted and one more is refused. The third value is 2^64 - 1, which would
// turn into -1 if read as a signed 64-bit number and so slip under a check of the upper bound
// alone. The entry has no labels, so the accepted size also shows that labels may be left out.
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

// Apart from the first four, which are wrong as documents, the cases spoil an entry: an unsafe key
// or file, a key used twice with different files, a malformed hash, a negative or absent size, a
// border of two sides, or labels that are not a list.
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
    // Fresh for each case, so that a message left by an earlier one cannot satisfy the check that
    // the error is not empty.
    std::string error;
    EXPECT_FALSE(AssetManifest::Parse(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace

// One line per entry: key, type, labels, file, size and border.
std::string Describe(const AssetManifest& manifest) {
  std::string text;
  for (const engine::AssetEntry& entry : manifest.entries()) {
    text += entry.key + " " + entry.type + " [";
    // Compares addresses, not text, to find the last label: with two equal labels a comparison by
    // value would drop a comma too early. This needs the loop variable to be a reference. With no
    // labels the body never runs, so back() is not called on an empty list.
    for (const std::string& label : entry.labels) text += label + (&label == &entry.labels.back() ? "" : ",");
    text += "] " + entry.file + " " + std::to_string(entry.size);
    // An absent border prints nothing, which keeps it distinct from a border of four zeros.
    if (entry.border) {
      text += " border " + std::to_string((*entry.border)[0]) + "," + std::to_string((*entry.border)[1]) +
              "," + std::to_string((*entry.border)[2]) + "," + std::to_string((*entry.border)[3]);
    }
    text += ";";
  }
  return text;
}

// What a reader that follows the text as it is parsed could get wrong: fields in any order (the version
// after the list), unknown fields nested at every level, repeated fields (the last one holds, as in any
// JSON object), numbers beyond an int, and an error further on than the first bad asset.
TEST(AssetManifest, FieldOrderRepeatsUnknownFieldsAndWhereTheTextEnds) {
  const std::string hash = "\"" + kHash + "\"";
  // Valid fields without a key and without a comma at either end, so a case can put its own fields
  // before or after them; a field repeated after them overrides the one here.
  const std::string good = R"("type": "Sprite", "file": "f", "size": 10, "sha256": )" + hash;
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // what the entries are, or the error
  };
  // The expected errors also fix which one wins: broken JSON anywhere comes before a bad version,
  // and a bad version before a bad asset, so an asset's error cannot be final until the whole text
  // is read. A later assets list also discards the errors of an earlier one, such as its stray 7.
  // Assets without a usable key are named by position from 0, hence "asset 1" for the second item.
  // In the shortened manifest, 45 characters surround the good fields up to their end, so keeping
  // 40 cuts off the last four hash digits and the closing quote.
  const Case cases[] = {
      {"every field backwards, the version last",
       R"({"assets": [{"border": [1, 2, 3, 4], "sha256": )" + hash +
           R"(, "size": 10, "file": "f", "labels": ["P", "Q"], "type": "Sprite", "key": "a"}],
           "formatVersion": 1})",
       "a Sprite [P,Q] f 10 border 1,2,3,4;"},
      {"unknown fields nested at every level",
       R"({"meta": {"formatVersion": 2, "assets": 5, "x": [[{"key": "zz"}]]}, "formatVersion": 1,
           "assets": [{"key": "a", "notes": {"key": "../up", "size": -1, "labels": [1], "border": "x"},
           "more": [[["deep"]], {"sha256": "no"}], )" +
           good + R"(, "flag": true, "ratio": 0.5, "none": null}]})",
       "a Sprite [] f 10;"},
      {"a repeated field keeps its last value",
       R"({"formatVersion": 2, "assets": [{"key": "../up", "key": "a", "labels": ["OLD"], "labels": ["NEW"],
           "border": [1, 2, 3, 4], "border": null, )" +
           good + R"(}], "formatVersion": 1})",
       "a Sprite [NEW] f 10;"},
      {"a repeated field's last value is the one checked",
       ManifestWith(R"({"key": "a", )" + good + R"(, "size": "10"})"), "asset a: bad size"},
      {"the last formatVersion holds", R"({"formatVersion": 1, "assets": [], "formatVersion": 2})",
       "unsupported formatVersion"},
      {"the last assets list holds",
       R"({"formatVersion": 1, "assets": [{"key": "b", )" + good + R"(}, 7], "assets": [{"key": "b", )" +
           good + "}]}",
       "b Sprite [] f 10;"},
      {"the last assets field is not a list",
       R"({"formatVersion": 1, "assets": [{"key": "b", )" + good + R"(}], "assets": {"key": "b"}})",
       "no assets list"},
      {"a border side of the largest int",
       ManifestWith(R"({"key": "a", "border": [2147483647, 0, 0, 0], )" + good + "}"),
       "a Sprite [] f 10 border 2147483647,0,0,0;"},
      {"a border side one past the largest int",
       ManifestWith(R"({"key": "a", "border": [2147483648, 0, 0, 0], )" + good + "}"), "asset a: bad border"},
      {"a border side of 2^32 (0 once cut to an int)",
       ManifestWith(R"({"key": "a", "border": [4294967296, 0, 0, 0], )" + good + "}"), "asset a: bad border"},
      {"a border side too big for any integer",
       ManifestWith(R"({"key": "a", "border": [1, 2, 3, 99999999999999999999], )" + good + "}"),
       "asset a: bad border"},
      {"a border of four sides and one more",
       ManifestWith(R"({"key": "a", "border": [1, 2, 3, 4, 5], )" + good + "}"), "asset a: bad border"},
      {"a formatVersion of 2^32 + 1 (1 once cut to an int)", R"({"formatVersion": 4294967297, "assets": []})",
       "unsupported formatVersion"},
      {"the first bad asset in the text is named",
       ManifestWith(R"({"key": "a", )" + good + R"(}, {"key": "b", "type": ""}, 5, {"key": "../c"})"),
       "asset b: bad type"},
      {"an item that is a list", ManifestWith(R"({"key": "a", )" + good + R"(}, [{"key": "b"}])"),
       "asset 1 is not an object"},
      {"a bad version after a bad asset", R"({"assets": [{"key": "../x"}], "formatVersion": 3})",
       "unsupported formatVersion"},
      {"a document cut short after a bad asset",
       R"({"formatVersion": 1, "assets": [{"key": "../x"}, {"key": )", "the manifest is not a JSON object"},
      {"a good manifest cut short", ManifestWith(R"({"key": "a", )" + good + "}").substr(0, 40 + good.size()),
       "the manifest is not a JSON object"},
      {"a whole manifest with more after it", ManifestWith(R"({"key": "a", )" + good + "}") + " {}",
       "the manifest is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto manifest = AssetManifest::Parse(c.text, error);
    // If parsing succeeds where an error was expected, the entries are compared with that error
    // text and the failure shows what was accepted.
    EXPECT_EQ(manifest ? Describe(*manifest) : error, c.expected) << c.text;
  }
}
