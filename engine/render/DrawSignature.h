#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Affine2D.h"

namespace engine {

// An exact record of what a frame draws: every drawing call's inputs, in order, as raw words. Two frames
// with equal signatures put the same pixels on the target, so the second need not be drawn. Comparing
// the words themselves (rather than a hash of them) means no change can slip through a collision.
class DrawSignature {
 public:
  void Clear() { words_.clear(); }
  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }

  void Add(std::uint32_t v) { words_.push_back(v); }
  void Add(int v) { words_.push_back(static_cast<std::uint32_t>(v)); }
  void Add(bool v) { words_.push_back(v ? 1u : 0u); }
  // Floats by their bits: any change, however small, counts.
  void Add(float v) { words_.push_back(std::bit_cast<std::uint32_t>(v)); }
  void Add(const void* p) {
    const auto bits = reinterpret_cast<std::uintptr_t>(p);
    words_.push_back(static_cast<std::uint32_t>(bits));
    words_.push_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(bits) >> 32));
  }
  void Add(Vector2 v) {
    Add(v.x);
    Add(v.y);
  }
  void Add(const Rect& r) {
    Add(r.x);
    Add(r.y);
    Add(r.width);
    Add(r.height);
  }
  void Add(Color c) {
    Add(c.r);
    Add(c.g);
    Add(c.b);
    Add(c.a);
  }
  void Add(const Affine2D& m) {
    Add(m.a);
    Add(m.b);
    Add(m.c);
    Add(m.d);
    Add(m.tx);
    Add(m.ty);
  }

  bool operator==(const DrawSignature&) const = default;
  // Whether the words [begin, end) here equal those [otherBegin, otherEnd) of `other`.
  bool SpanEquals(std::size_t begin, std::size_t end, const DrawSignature& other, std::size_t otherBegin,
                  std::size_t otherEnd) const {
    return end - begin == otherEnd - otherBegin &&
           std::equal(words_.begin() + static_cast<std::ptrdiff_t>(begin),
                      words_.begin() + static_cast<std::ptrdiff_t>(end),
                      other.words_.begin() + static_cast<std::ptrdiff_t>(otherBegin));
  }
  std::uint64_t SpanHash(std::size_t begin, std::size_t end) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = begin; i < end; ++i) h = (h ^ words_[i]) * 1099511628211ull;
    return h;
  }

 private:
  std::vector<std::uint32_t> words_;
};

}  // namespace engine
