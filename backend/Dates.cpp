/*
 * Converts between "MM/dd/yyyy HH:mm:ss" text and a count of seconds since 0001-01-01 00:00:00.
 * Parse and Format are inverses for valid dates, while FromUnix shifts Unix time onto the same
 * count. No time zone is applied, so Now gives the system clock's time in UTC.
 */
#include "backend/Dates.h"

#include <chrono>
#include <cstdio>

namespace tavol_backend::Dates {

namespace {

using namespace std::chrono;

// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kEpochOffsetDays = 719162;

// Does no bounds check, so the caller must have verified the text's length, as Parse does with its
// test for 19 characters.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> Parse(std::string_view text) {
  // MM/dd/yyyy HH:mm:ss
  if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 2, month) || !Digits(text, 3, 2, day) || !Digits(text, 6, 4, year) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (year < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // Rejects months and days that do not exist, such as month 13 or 02/30, which the digit checks
  // let through.
  if (!ymd.ok()) return std::nullopt;
  const std::int64_t daysSinceUnix = sys_days{ymd}.time_since_epoch().count();
  // For "01/02/1970 00:00:01" this is (1 + 719162) * 86400 + 1 = 62135683201.
  return (daysSinceUnix + kEpochOffsetDays) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string Format(std::int64_t seconds) {
  // Negative counts are raised to zero and print as "01/01/0001 00:00:00", which also keeps the
  // remainder below from being negative.
  if (seconds < 0) seconds = 0;
  const std::int64_t dayNumber = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  const year_month_day ymd{sys_days{days{dayNumber - kEpochOffsetDays}}};
  char text[32];
  std::snprintf(text, sizeof(text), "%02u/%02u/%04d %02d:%02d:%02d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::int64_t UnixNow() { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); }

// Unix time 0 becomes 62135596800, the count Parse gives for "01/01/1970 00:00:00".
std::int64_t FromUnix(std::int64_t unixSeconds) { return unixSeconds + kEpochOffsetDays * 86400; }

std::string Now() { return Format(FromUnix(UnixNow())); }

}  // namespace tavol_backend::Dates
