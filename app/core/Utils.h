#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Random.h"
#include "engine/platform/Platform.h"

namespace Tavol_Utils {

// A local date and time to the second, with no zone: the value behind every stored or transmitted date.
// Counted in seconds from the civil epoch, so it covers the minimum date (1 January of year 1) as well.
using DateTime = std::chrono::local_seconds;

// The random generator used when a caller passes none: the registered platform's world generator is
// not reachable from here, so this one is seeded once from the system's entropy source. The application
// never seeds it. Callers inside a world pass world().random().
std::mt19937& DefaultRandomEngine();

// Static constants and small operations shared by every subsystem.
class Utils {
 public:
  static constexpr std::string_view kNameObjectToPassDataBetweenScenes = "DataBetweenScenes";
  static constexpr std::string_view kPlayerPrefKeySoundEnabled = "soundEnabled";
  static constexpr std::string_view kPlayerPrefKeyArea = "area";
  static constexpr std::string_view kAssetLabelPreload = "PRELOAD";
  static constexpr std::string_view kAssetLabelFreemium = "FREEMIUM";
  static constexpr std::string_view kAssetLabelPremium = "PREMIUM";
  static constexpr std::string_view kDateFormat = "MM/dd/yyyy HH:mm:ss";

  // Builds a date from its civil parts; none when a part is out of range (e.g. 30 February).
  static std::optional<DateTime> MakeDate(int year, int month, int day, int hour = 0, int minute = 0,
                                          int second = 0);
  // 1 January of year 1 at 00:00:00: stands for "never" in date columns.
  static DateTime GetDateMinValue();

  // The current local date and time: the wall clock, or the source set with SetCurrentDateSource.
  static DateTime GetCurrentDate();
  // Replaces the wall clock as the source of GetCurrentDate (tests and tools pin the date with it); an
  // empty source restores the wall clock.
  using CurrentDateSource = std::function<DateTime()>;
  static void SetCurrentDateSource(CurrentDateSource source);
  // The server's date and time now, to stamp changes with: the last server date noted, moved on by the
  // time passed since on a clock that only runs forward, sleep included (so a device clock that is wrong,
  // or is corrected meanwhile, changes nothing); GetCurrentDate while no server date has been noted.
  static DateTime GetServerDate();
  // The server's date as an answer that arrived just now gave it.
  static void NoteServerDate(DateTime serverNow);
  // Back to no server date known (a new device, in tests).
  static void ForgetServerDate();
  static bool IsServerDateKnown();
  // The date as "MM/dd/yyyy HH:mm:ss".
  static std::string GetDateAsString(DateTime date);
  static std::string GetCurrentDateAsString();
  // Parses exactly "MM/dd/yyyy HH:mm:ss" (24-hour clock); any other text yields the minimum date.
  static DateTime GetDateFromString(std::string_view text);
  // Same parse, but tells a text that does not match apart from the minimum date itself.
  static std::optional<DateTime> TryGetDateFromString(std::string_view text);
  static std::string GetDateMinValueAsString();
  // Day/month/year without leading zeros, e.g. "7/3/2024".
  static std::string GetFormatedDate(DateTime date);

  // The platform's unique identifier of this device (the engine's device service).
  static std::string GetDeviceId(engine::Platform& platform) { return platform.DeviceIdentifier(); }
  // The identifier from the platform registered with SetPlatform at start-up; empty text before that.
  static std::string GetDeviceId();
  // Registers the engine's device services for the calls above that take none; nullptr forgets them.
  // The platform must outlive its registration.
  static void SetPlatform(engine::Platform* platform);

  // Forward Fisher-Yates: for i from 0 to n-2, swap element i with one drawn uniformly from i..n-1.
  template <typename T, typename Generator>
  static void ShuffleList(std::vector<T>& list, Generator& generator) {
    const std::size_t count = list.size();
    if (count <= 1) {
      return;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
      std::uniform_int_distribution<std::size_t> pick(i, count - 1);
      const std::size_t j = pick(generator);
      if (i != j) {
        using std::swap;
        swap(list[i], list[j]);
      }
    }
  }

  template <typename T>
  static void ShuffleList(std::vector<T>& list, engine::Random& random) {
    ShuffleList(list, random.generator());
  }

  template <typename T>
  static void ShuffleList(std::vector<T>& list) {
    ShuffleList(list, DefaultRandomEngine());
  }

  // The integers minValue .. maxValue-1, shuffled; empty when minValue >= maxValue.
  template <typename Generator>
  static std::vector<int> RandomGenerator(int minValue, int maxValue, Generator& generator) {
    std::vector<int> values;
    if (minValue >= maxValue) {
      return values;
    }
    values.reserve(static_cast<std::size_t>(static_cast<long long>(maxValue) - minValue));
    for (long long value = minValue; value < maxValue; ++value) {
      values.push_back(static_cast<int>(value));
    }
    ShuffleList(values, generator);
    return values;
  }

  static std::vector<int> RandomGenerator(int minValue, int maxValue) {
    return RandomGenerator(minValue, maxValue, DefaultRandomEngine());
  }
};

}  // namespace Tavol_Utils
