/*
 * Turns dates into the device's day-first text and back. Reading walks the text once with a shared
 * position: the two small helpers move it forward, and each step starts where the last one
 * stopped, so their order is the format itself. The stored-text reader tries the fixed stored form
 * first and falls back to this one.
 */
#include "app/protocol/CultureDates.h"

#include <chrono>
#include <cstdio>

namespace Tavol_Server {

namespace {

// Reads 1..maxDigits digits at pos; advances pos. -1 when there is none.
int ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
  int value = 0;
  std::size_t count = 0;
  // The digit cap also stops inside a longer run: "123/4/2024" as a day gives 12 and leaves pos on
  // '3', so the caller's check for '/' fails.
  while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count == 0 ? -1 : value;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::string CultureDates::FormatGeneral(Tavol_Utils::DateTime date) {
  using namespace std::chrono;
  // floor rounds towards the earlier day even before 1970, so date - day below is never negative.
  const auto day = floor<days>(date);
  const year_month_day ymd{day};
  const hh_mm_ss time{date - day};
  char text[40];
  std::snprintf(text, sizeof(text), "%02u/%02u/%04d %d:%02d:%02d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<Tavol_Utils::DateTime> CultureDates::TryParseGeneral(std::string_view text) {
  std::size_t pos = 0;
  const int day = ReadNumber(text, pos, 2);
  if (day < 0 || !Expect(text, pos, '/')) return std::nullopt;
  const int month = ReadNumber(text, pos, 2);
  if (month < 0 || !Expect(text, pos, '/')) return std::nullopt;
  const std::size_t yearStart = pos;
  const int year = ReadNumber(text, pos, 4);
  // ReadNumber accepts shorter runs, so the width is checked here: "7/3/24" is refused.
  if (year < 0 || pos - yearStart != 4) return std::nullopt;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // A date alone skips this block and keeps 0:00:00.
  if (pos < text.size()) {
    if (!Expect(text, pos, ' ')) return std::nullopt;
    hour = ReadNumber(text, pos, 2);
    if (hour < 0 || !Expect(text, pos, ':')) return std::nullopt;
    const std::size_t minuteStart = pos;
    minute = ReadNumber(text, pos, 2);
    if (minute < 0 || pos - minuteStart != 2) return std::nullopt;
    if (pos < text.size()) {
      if (!Expect(text, pos, ':')) return std::nullopt;
      const std::size_t secondStart = pos;
      second = ReadNumber(text, pos, 2);
      if (second < 0 || pos - secondStart != 2) return std::nullopt;
    }
    // Anything left after the time refuses the whole text.
    if (pos != text.size()) return std::nullopt;
  }
  return Tavol_Utils::Utils::MakeDate(year, month, day, hour, minute, second);
}

Tavol_Utils::DateTime CultureDates::ReadStoredOrGeneral(std::string_view text) {
  if (auto stored = Tavol_Utils::Utils::TryGetDateFromString(text)) return *stored;
  if (auto general = TryParseGeneral(text)) return *general;
  return Tavol_Utils::Utils::GetDateMinValue();
}

}  // namespace Tavol_Server
