/*
 * Checks the log's timestamp format and the lines it writes to a file. The first test feeds fixed
 * local times to the formatter; the second adds to a file that already has a line, then reads it
 * back and checks each new line's time, level and text. Times are compared as strings, which works
 * because the fields have a fixed width and run from year to millisecond.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second, int millis) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies on that date, so the
  // hour stays the local one asked for.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millis);
}

TEST(LogFile, TheTimestampIsTheLocalDateAndTimeToTheMillisecond) {
  struct Case {
    int hour, minute, second, millis;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "2027-01-04 00:00:00.000"},
      {9, 5, 7, 42, "2027-01-04 09:05:07.042"},
      {23, 59, 59, 999, "2027-01-04 23:59:59.999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::LocalTimestamp(LocalTime(2027, 1, 4, c.hour, c.minute, c.second, c.millis)), c.expected);
  }
}

TEST(LogFile, EveryLineStartsWithTheTimeItWasWrittenAtThenItsLevel) {
  testsupport::TempDir dir;
  const auto path = dir / "run.log";
  {
    // The temporary stream closes at the end of this statement, so the line is in the file before
    // the log opens it.
    std::ofstream(path) << "an earlier run's line\n";  // appended to, never replaced
  }
  const std::string before = Log::LocalTimestamp(std::chrono::system_clock::now());
  ASSERT_TRUE(Log::SetLogFile(path));
  Log::Info("[Test] uno");
  Log::Warning("[Test] dos");
  Log::Error("[Test] ERROR: tres");
  ASSERT_TRUE(Log::SetLogFile({}));
  const std::string after = Log::LocalTimestamp(std::chrono::system_clock::now());

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One earlier line plus three new ones; stopping here on a mismatch keeps lines[i + 1] below in
  // range.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "an earlier run's line");
  const std::regex shape(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ([IWE]) (.*))");
  const char* levels[] = {"I", "W", "E"};
  const char* texts[] = {"[Test] uno", "[Test] dos", "[Test] ERROR: tres"};
  for (int i = 0; i < 3; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i + 1], match, shape)) << lines[i + 1];
    EXPECT_GE(match[1].str(), before);
    EXPECT_LE(match[1].str(), after);
    EXPECT_EQ(match[2].str(), levels[i]);
    EXPECT_EQ(match[3].str(), texts[i]);
  }
}

}  // namespace
}  // namespace engine
