/*
 * Pins down the date, shuffle, random range and device id helpers. Dates are written to text and
 * read back, with malformed and impossible ones rejected. The random helpers are given seeded
 * generators where order or frequency matters, and otherwise only their contents are checked. The
 * device id depends on a platform registered in static state, so that test has to unregister it
 * before it ends.
 */
#include "app/core/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

// A date that cannot be made fails the test but does not stop it: the minimum date is returned so
// that the caller can go on.
DateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  auto date = Utils::MakeDate(year, month, day, hour, minute, second);
  EXPECT_TRUE(date.has_value());
  return date.value_or(Utils::GetDateMinValue());
}

TEST(UtilsDates, WritesTheStoredForm) {
  // The stored form puts the month first and pads with zeros, while GetFormatedDate puts the day
  // first without padding: 7 March is 03/07/2024 in one and 7/3/2024 in the other.
  EXPECT_EQ(Utils::GetDateAsString(Date(2024, 3, 7, 9, 5, 3)), "03/07/2024 09:05:03");
  EXPECT_EQ(Utils::GetDateAsString(Date(2023, 12, 31, 23, 59, 0)), "12/31/2023 23:59:00");
  EXPECT_EQ(Utils::GetDateMinValueAsString(), "01/01/0001 00:00:00");
  EXPECT_EQ(Utils::GetFormatedDate(Date(2024, 3, 7, 9, 5, 3)), "7/3/2024");
  EXPECT_EQ(Utils::GetFormatedDate(Date(2024, 11, 25)), "25/11/2024");
}

TEST(UtilsDates, RoundTripsEveryKindOfDate) {
  // Includes the first and last years of the range, a leap day, and a time one second after
  // midnight.
  const std::vector<DateTime> dates = {Utils::GetDateMinValue(), Date(2024, 2, 29, 12, 0, 0),
                                       Date(1999, 12, 31, 23, 59, 59), Date(9999, 12, 31, 23, 59, 59),
                                       Date(2024, 3, 7, 0, 0, 1)};
  for (const DateTime& date : dates) {
    const std::string text = Utils::GetDateAsString(date);
    EXPECT_EQ(Utils::GetDateFromString(text), date) << text;
    EXPECT_EQ(Utils::GetDateAsString(Utils::GetDateFromString(text)), text);
  }
}

TEST(UtilsDates, CurrentDateRoundTripsToTheSecond) {
  const DateTime now = Utils::GetCurrentDate();
  // The text holds no fraction of a second, so equality requires GetCurrentDate to return whole
  // seconds.
  EXPECT_EQ(Utils::GetDateFromString(Utils::GetDateAsString(now)), now);
  EXPECT_GT(now, Date(2020, 1, 1));
}

TEST(UtilsDates, RejectsEveryOtherForm) {
  const std::vector<std::string> rejected = {
      "",
      "2024-03-07",
      "2024-03-07 09:05:03",
      "3/7/2024 9:05:03",        // no leading zeros
      "03/07/2024 9:05:03",      // one-digit hour
      "03/07/2024 09:05",        // no seconds
      "03/07/2024 09:05:03 ",    // trailing space
      " 03/07/2024 09:05:03",    // leading space
      "03-07-2024 09:05:03",     // other separators
      "03/07/2024T09:05:03",     // ISO separator
      "13/07/2024 09:05:03",     // month 13
      "00/07/2024 09:05:03",     // month 0
      "02/30/2024 09:05:03",     // 30 February
      "02/29/2023 09:05:03",     // not a leap year
      "03/07/2024 24:00:00",     // hour 24
      "03/07/2024 09:60:00",     // minute 60
      "03/07/2024 09:05:60",     // second 60
      "03/07/0000 09:05:03",     // year 0
      "03/07/2024 09:05:03 PM",  // 12-hour clock
      "0a/07/2024 09:05:03",     // not a digit
      "+3/07/2024 09:05:03",
  };
  for (const std::string& text : rejected) {
    EXPECT_FALSE(Utils::TryGetDateFromString(text).has_value()) << text;
    // The plain reader turns bad text into the minimum date, which is also a valid stored value.
    // Code that must tell the two apart needs TryGetDateFromString.
    EXPECT_EQ(Utils::GetDateFromString(text), Utils::GetDateMinValue()) << text;
  }
}

TEST(UtilsDates, MakeDateRejectsImpossibleDates) {
  EXPECT_FALSE(Utils::MakeDate(2023, 2, 29).has_value());
  EXPECT_FALSE(Utils::MakeDate(2024, 4, 31).has_value());
  EXPECT_FALSE(Utils::MakeDate(0, 1, 1).has_value());
  EXPECT_FALSE(Utils::MakeDate(2024, 1, 1, 24).has_value());
  // 2000 is a leap year because it is divisible by 400, although other century years are not.
  EXPECT_TRUE(Utils::MakeDate(2000, 2, 29).has_value());
}

TEST(UtilsShuffle, ListsOfZeroOrOneStayAsTheyAre) {
  std::mt19937 generator(1);
  std::vector<int> empty;
  Utils::ShuffleList(empty, generator);
  EXPECT_TRUE(empty.empty());
  std::vector<int> one = {42};
  Utils::ShuffleList(one, generator);
  EXPECT_EQ(one, std::vector<int>{42});
}

TEST(UtilsShuffle, EveryOrderIsAboutEquallyLikely) {
  // Four elements: 24 orders. With 48000 shuffles each order is expected 2000 times; a biased shuffle
  // (for instance swapping with any index instead of i..n-1) misses that by several hundred.
  std::mt19937 generator(20240307);
  std::map<std::vector<int>, int> counts;
  constexpr int kRuns = 48000;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<int> list = {0, 1, 2, 3};
    Utils::ShuffleList(list, generator);
    ++counts[list];
  }
  // All 24 orders must have turned up. An order that never came would have no entry in the map,
  // and the loop below would not notice it.
  ASSERT_EQ(counts.size(), 24u);
  for (const auto& [order, count] : counts) {
    // The standard deviation of a count is about 44, so 250 is more than five of them: wide enough
    // for chance, narrow enough to show a bias.
    EXPECT_NEAR(count, kRuns / 24, 250);
  }
}

TEST(UtilsShuffle, KeepsEveryElement) {
  std::vector<std::string> list = {"a", "b", "c", "d", "e", "f", "g"};
  // This overload takes no generator, so the resulting order is unknown and only the sorted
  // contents are compared.
  Utils::ShuffleList(list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
}

TEST(UtilsRandomGenerator, HoldsEachValueOfTheRangeOnce) {
  struct Case {
    int minValue;
    int maxValue;
  };
  // The upper bound is excluded: {-2, 2} gives -2, -1, 0 and 1. Equal or reversed bounds, as in
  // {5, 3}, give an empty list.
  const std::array<Case, 6> cases = {{{3, 3}, {5, 3}, {0, 5}, {-2, 2}, {7, 8}, {0, 100}}};
  std::mt19937 generator(7);
  for (const Case& c : cases) {
    std::vector<int> values = Utils::RandomGenerator(c.minValue, c.maxValue, generator);
    // Sorting removes the random order, so the comparison finds missing, repeated and out-of-range
    // values alike.
    std::sort(values.begin(), values.end());
    std::vector<int> expected;
    for (int v = c.minValue; v < c.maxValue; ++v) {
      expected.push_back(v);
    }
    EXPECT_EQ(values, expected) << c.minValue << ".." << c.maxValue;
  }
  EXPECT_TRUE(Utils::RandomGenerator(3, 3).empty());
  EXPECT_EQ(Utils::RandomGenerator(0, 5).size(), 5u);
}

TEST(UtilsDeviceId, ComesFromTheRegisteredPlatform) {
  testsupport::TempDir dir;
  engine::Platform platform(dir.path());
  EXPECT_EQ(Utils::GetDeviceId(), "");
  Utils::SetPlatform(&platform);
  const std::string id = Utils::GetDeviceId();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(Utils::GetDeviceId(), id);
  EXPECT_EQ(Utils::GetDeviceId(platform), id);
  // The platform is a local registered by address, so it has to be unregistered before it is
  // destroyed at the end of the test.
  Utils::SetPlatform(nullptr);
  EXPECT_EQ(Utils::GetDeviceId(), "");
}

TEST(UtilsShuffle, UsesTheEngineGenerator) {
  // Two generators with the same seed must give the same order, which holds only if the shuffle
  // draws its randomness from the generator it is given.
  engine::Random first(5);
  engine::Random second(5);
  std::vector<int> a = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> b = a;
  Utils::ShuffleList(a, first);
  Utils::ShuffleList(b, second);
  EXPECT_EQ(a, b);
}

}  // namespace
