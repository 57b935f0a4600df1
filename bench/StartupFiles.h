#pragma once

// What the start-up benchmarks of a fresh install work on: as many files, of about the size, as the
// bundled catalogue's start-up set (255 pictures, sounds and definitions of some 16 KB each), filled with
// repeatable noise, and a stopwatch.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace benchfiles {

constexpr int kFiles = 255;
constexpr std::size_t kFileBytes = 16 * 1024;

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// kFiles files of kFileBytes noise bytes, the same for the same seed.
inline std::vector<std::string> NoiseFiles(unsigned seed) {
  std::vector<std::string> made(kFiles, std::string(kFileBytes, '\0'));
  unsigned value = seed;
  for (std::string& file : made) {
    for (char& c : file) c = static_cast<char>((value = value * 1103515245u + 12345u) >> 16);
  }
  return made;
}

}  // namespace benchfiles
