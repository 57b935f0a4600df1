/*
 * Turns dates into text and back, and answers what the time is now, both by the local clock and by
 * the server's. Every date built from parts, whether parsed or read from the wall clock, goes
 * through MakeDate, which does the range checks. The date source, the server date note and the
 * platform live in function-local statics, shared by the whole process and created on first use.
 */
#include "app/core/Utils.h"

#include <cstdio>
#include <ctime>

namespace Tavol_Utils {
namespace {

using namespace std::chrono;

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int ReadDigits(std::string_view text, std::size_t pos, std::size_t count) {
  // The caller must have checked that pos + count lies inside the text, as TryGetDateFromString
  // does with its length test. A minus sign is not a digit, so -1 can only mean failure.
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

Utils::CurrentDateSource& CurrentDateSourceSlot() {
  static Utils::CurrentDateSource source;
  return source;
}

engine::Platform*& RegisteredPlatform() {
  static engine::Platform* platform = nullptr;
  return platform;
}

}  // namespace

std::mt19937& DefaultRandomEngine() {
  // One generator serves all callers, so each draw moves the sequence on for the others.
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

std::optional<DateTime> Utils::MakeDate(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return std::nullopt;
  }
  // ok() knows the length of each month, leap years included: 29 February passes in 2024 and fails
  // in 2023.
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (month < 1 || month > 12 || day < 1 || !ymd.ok()) {
    return std::nullopt;
  }
  return local_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
}

DateTime Utils::GetDateMinValue() { return local_days{std::chrono::year{1} / January / 1}; }

void Utils::SetCurrentDateSource(CurrentDateSource source) { CurrentDateSourceSlot() = std::move(source); }

namespace {

// Seconds on a clock that only runs forward and keeps running while the device sleeps (a tablet's
// suspend must not hold the server's time back), whatever is done to the wall clock.
std::chrono::seconds RunningSeconds() {
#ifdef CLOCK_BOOTTIME
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) return std::chrono::seconds(now.tv_sec);
#endif
  // Used where there is no boot clock or reading it fails.
  return std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Both fields are taken at the same moment; the difference between a later reading and seen is the
// time to add to serverDate.
struct ServerDateNote {
  DateTime serverDate{};
  std::chrono::seconds seen{};
};

std::optional<ServerDateNote>& ServerDateSlot() {
  static std::optional<ServerDateNote> note;
  return note;
}

}  // namespace

DateTime Utils::GetServerDate() {
  const std::optional<ServerDateNote>& note = ServerDateSlot();
  if (!note) return GetCurrentDate();
  // If 10:00:00 was noted at reading 500, a call at reading 560 gives 10:01:00.
  return note->serverDate + (RunningSeconds() - note->seen);
}

void Utils::NoteServerDate(DateTime serverNow) {
  ServerDateSlot() = ServerDateNote{serverNow, RunningSeconds()};
}

void Utils::ForgetServerDate() { ServerDateSlot().reset(); }

bool Utils::IsServerDateKnown() { return ServerDateSlot().has_value(); }

DateTime Utils::GetCurrentDate() {
  // An empty std::function tests false, so clearing the source falls through to the wall clock.
  if (const CurrentDateSource& source = CurrentDateSourceSlot()) {
    return source();
  }
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm counts years from 1900 and months from 0. Its seconds can reach 60 on a leap second, which
  // MakeDate would refuse, so they are held at 59.
  const auto date = MakeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                             parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec);
  return date.value_or(GetDateMinValue());
}

std::string Utils::GetDateAsString(DateTime date) {
  // Rounds down, not towards zero: one second before 1970 belongs to 31 December 1969 at 23:59:59,
  // and the time of day stays positive.
  const local_days day = floor<days>(date);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{date - day};
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d:%02d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string Utils::GetCurrentDateAsString() { return GetDateAsString(GetCurrentDate()); }

std::optional<DateTime> Utils::TryGetDateFromString(std::string_view text) {
  // MM/dd/yyyy HH:mm:ss
  // 0123456789012345678
  if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const int month = ReadDigits(text, 0, 2);
  const int day = ReadDigits(text, 3, 2);
  const int year = ReadDigits(text, 6, 4);
  const int hour = ReadDigits(text, 11, 2);
  const int minute = ReadDigits(text, 14, 2);
  const int second = ReadDigits(text, 17, 2);
  if (month < 0 || day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  // The right shape is not enough: "02/30/2024 10:00:00" passes the digit checks, and MakeDate
  // still gives none.
  return MakeDate(year, month, day, hour, minute, second);
}

DateTime Utils::GetDateFromString(std::string_view text) {
  return TryGetDateFromString(text).value_or(GetDateMinValue());
}

std::string Utils::GetDateMinValueAsString() { return GetDateAsString(GetDateMinValue()); }

std::string Utils::GetFormatedDate(DateTime date) {
  const year_month_day ymd{floor<days>(date)};
  return std::to_string(static_cast<unsigned>(ymd.day())) + "/" +
         std::to_string(static_cast<unsigned>(ymd.month())) + "/" +
         std::to_string(static_cast<int>(ymd.year()));
}

void Utils::SetPlatform(engine::Platform* platform) { RegisteredPlatform() = platform; }

std::string Utils::GetDeviceId() {
  engine::Platform* platform = RegisteredPlatform();
  return platform != nullptr ? platform->DeviceIdentifier() : std::string();
}

}  // namespace Tavol_Utils
