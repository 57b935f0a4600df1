#pragma once

#include <cstdint>
#include <random>

namespace engine {

// The engine's random generator. One per world, seedable so tests and replays are repeatable.
class Random {
 public:
  explicit Random(std::uint32_t seed = std::random_device{}()) : generator_(seed) {}
  void Seed(std::uint32_t seed) { generator_.seed(seed); }

  // An integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(generator_);
  }
  // A float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    return std::uniform_real_distribution<float>(minInclusive, maxInclusive)(generator_);
  }
  // A float in [0, 1].
  float Value() { return Range(0.f, 1.f); }

  std::mt19937& generator() { return generator_; }

 private:
  std::mt19937 generator_;
};

}  // namespace engine
