#include "app/core/Utils.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "engine/core/Log.h"

namespace Tavol_Utils {
namespace {

using namespace std::chrono;

constexpr std::size_t kDeviceIdLength = 32;

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int ReadDigits(std::string_view text, std::size_t pos, std::size_t count) {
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

bool IsValidDeviceId(std::string_view text) {
  if (text.size() != kDeviceIdLength) {
    return false;
  }
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string NewDeviceId() {
  unsigned char bytes[kDeviceIdLength / 2];
  if (sodium_init() < 0) {
    std::random_device device;
    for (auto& b : bytes) {
      b = static_cast<unsigned char>(device());
    }
  } else {
    randombytes_buf(bytes, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(kDeviceIdLength);
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0x0f]);
  }
  return id;
}

std::filesystem::path DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "tavol";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "tavol";
  }
  return std::filesystem::temp_directory_path() / "tavol";
}

struct DeviceIdState {
  std::mutex mutex;
  std::filesystem::path folder;
  std::string cached;
};

DeviceIdState& DeviceState() {
  static DeviceIdState state;
  return state;
}

}  // namespace

std::mt19937& DefaultRandomEngine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

std::optional<DateTime> Utils::MakeDate(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return std::nullopt;
  }
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (month < 1 || month > 12 || day < 1 || !ymd.ok()) {
    return std::nullopt;
  }
  return local_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
}

DateTime Utils::GetDateMinValue() { return local_days{std::chrono::year{1} / January / 1}; }

DateTime Utils::GetCurrentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const auto date = MakeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                             parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec);
  return date.value_or(GetDateMinValue());
}

std::string Utils::GetDateAsString(DateTime date) {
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

std::string Utils::GetDeviceId(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = dataFolder / kDeviceIdFileName;
  {
    std::ifstream in(file);
    std::string stored;
    if (in && std::getline(in, stored) && IsValidDeviceId(stored)) {
      return stored;
    }
  }
  const std::string id = NewDeviceId();
  std::error_code error;
  std::filesystem::create_directories(dataFolder, error);
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << id << '\n';
    out.close();
    if (!out) {
      engine::Log::Warning("ATENCION: No se ha podido guardar el identificador del dispositivo en " +
                           file.string());
      return id;
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    engine::Log::Warning("ATENCION: No se ha podido guardar el identificador del dispositivo en " +
                         file.string());
  }
  return id;
}

void Utils::SetDeviceIdFolder(const std::filesystem::path& dataFolder) {
  auto& state = DeviceState();
  std::lock_guard lock(state.mutex);
  state.folder = dataFolder;
  state.cached.clear();
}

std::string Utils::GetDeviceId() {
  auto& state = DeviceState();
  std::lock_guard lock(state.mutex);
  if (state.cached.empty()) {
    state.cached = GetDeviceId(state.folder.empty() ? DefaultDataFolder() : state.folder);
  }
  return state.cached;
}

}  // namespace Tavol_Utils
