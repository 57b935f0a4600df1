#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Settings.h"
#include "tests/support/TempDir.h"

namespace {

TEST(Settings, SurviveARestart) {
  testsupport::TempDir dir;
  {
    engine::Settings settings(dir.path());
    EXPECT_EQ(settings.GetInt("area", 7), 7);
    settings.SetInt("area", 1);
    settings.SetString("urlAPI", "http://127.0.0.1:1/");
  }
  engine::Settings reopened(dir.path());
  EXPECT_TRUE(reopened.HasKey("area"));
  EXPECT_EQ(reopened.GetInt("area"), 1);
  EXPECT_EQ(reopened.GetString("urlAPI").value_or(""), "http://127.0.0.1:1/");
  reopened.DeleteKey("area");
  // A third object reads the file again, so the deletion must have been written and not just made
  // in memory.
  EXPECT_FALSE(engine::Settings(dir.path()).HasKey("area"));
}

TEST(Settings, ACorruptFileIsLoggedAndDefaultsAreUsed) {
  testsupport::TempDir dir;
  std::ofstream(dir / "settings.json") << "{ not json";
  engine::LogCapture capture;
  engine::Settings settings(dir.path());
  EXPECT_EQ(settings.GetInt("area", 3), 3);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "[Settings] ERROR"));
  // Saving over the unreadable file must make it valid again.
  settings.SetInt("area", 2);
  EXPECT_EQ(engine::Settings(dir.path()).GetInt("area"), 2);
}

// A value that is not UTF-8 (a command-line argument, say) cannot go into the JSON file: it is refused with
// an error line, the value held before stays, and later saves still work.
TEST(Settings, AValueThatIsNotUtf8IsRefusedAndLaterSavesStillWork) {
  testsupport::TempDir dir;
  engine::Settings settings(dir.path());
  settings.SetString("serverUrl", "http://127.0.0.1:1/");
  engine::LogCapture capture;
  settings.SetString("serverUrl", "http://\xff\xfe/");
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "[Settings] ERROR"));
  EXPECT_EQ(settings.GetString("serverUrl").value_or(""), "http://127.0.0.1:1/");
  settings.SetInt("area", 4);
  engine::Settings reopened(dir.path());
  EXPECT_EQ(reopened.GetString("serverUrl").value_or(""), "http://127.0.0.1:1/");
  EXPECT_EQ(reopened.GetInt("area"), 4);
}

// Files that parse but hold the wrong shapes are logged too, keep what is readable and leave a copy.
TEST(Settings, ADamagedFileIsLoggedKeptBesideAndItsGoodValuesUsed) {
  struct Case {
    const char* text;
    int area;  // read back, 3 being the default
    bool error;
  };
  // The first two texts fail as a whole and log an error. The others lose single parts and only
  // warn: in the fourth, 99999999999 does not fit an int and "x" is no number, so area falls back
  // to 3, while the fifth keeps area 2 and drops the boolean.
  for (const Case& c : {Case{"[1,2]", 3, true}, Case{"{ not json", 3, true},
                        Case{R"({"ints":[1],"strings":{"a":"b"}})", 3, false},
                        Case{R"({"ints":{"area":99999999999,"other":"x"}})", 3, false},
                        Case{R"({"ints":{"area":2,"bad":true}})", 2, false}}) {
    SCOPED_TRACE(c.text);
    testsupport::TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Settings reads it.
    std::ofstream(dir / "settings.json") << c.text;
    engine::LogCapture capture;
    engine::Settings settings(dir.path());
    EXPECT_EQ(settings.GetInt("area", 3), c.area);
    EXPECT_EQ(capture.Contains(engine::LogLevel::Error, "[Settings] ERROR"), c.error);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "settings.json.damaged"));
    std::ifstream copy(dir / "settings.json.damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), c.text);
  }
}

// A whole file comes back byte for byte, also one whose size the file system does not give (a /proc file);
// what cannot be read is a failure that leaves the caller's text as it was.
TEST(Files, AWholeFileIsReadOrNothingIs) {
  testsupport::TempDir dir;
  // 204807 bytes, deliberately no multiple of a power of two, so a reader working in blocks meets
  // a partial last one.
  std::string bytes(200 * 1024 + 7, '\0');
  // The pattern repeats every 251 bytes, so a block of 4096 lost or read twice would shift it and
  // fail the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  ASSERT_TRUE(engine::WriteWholeFileAtomic(dir / "big.bin", bytes));
  ASSERT_TRUE(engine::WriteWholeFileAtomic(dir / "empty", ""));
  std::string text = "kept";
  EXPECT_TRUE(engine::ReadWholeFile(dir / "big.bin", text));
  EXPECT_EQ(text, bytes);
  EXPECT_TRUE(engine::ReadWholeFile(dir / "empty", text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(engine::ReadWholeFile("/proc/self/status", text));
  EXPECT_NE(text.find("Pid:"), std::string::npos);
  // Set again because the successful reads above replaced it; both failures below must leave it
  // alone.
  text = "kept";
  EXPECT_FALSE(engine::ReadWholeFile(dir / "missing", text));
  EXPECT_FALSE(engine::ReadWholeFile(dir.path(), text));
  EXPECT_EQ(text, "kept");
}

TEST(Platform, DeviceIdentifierIsMadeOnceAndKept) {
  testsupport::TempDir dir;
  std::string first;
  {
    engine::Platform platform(dir.path());
    first = platform.DeviceIdentifier();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(platform.DeviceIdentifier(), first);
  }
  engine::Platform again(dir.path());
  EXPECT_EQ(again.DeviceIdentifier(), first);
  testsupport::TempDir other;
  // A different folder must give a different identifier, so it cannot be a constant or derived
  // from the machine alone.
  EXPECT_NE(engine::Platform(other.path()).DeviceIdentifier(), first);
}

TEST(Platform, UrlsAreRecordedInsteadOfOpenedWhenAsked) {
  engine::Platform platform;
  platform.SetRecordUrlsOnly(true);
  platform.OpenURL("https://example.org/privacidad");
  ASSERT_EQ(platform.openedUrls().size(), 1u);
  EXPECT_EQ(platform.openedUrls()[0], "https://example.org/privacidad");
}

}  // namespace
