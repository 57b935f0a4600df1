#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine {

// A rectangle of whole window pixels, [x0, x1) × [y0, y1); empty when either side is not positive.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  std::int64_t Area() const {
    return Empty() ? 0 : static_cast<std::int64_t>(x1 - x0) * static_cast<std::int64_t>(y1 - y0);
  }
  bool Overlaps(const PixelRect& o) const {
    return !Empty() && !o.Empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  bool Contains(const PixelRect& o) const {
    return o.Empty() || (!Empty() && x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1);
  }
  PixelRect Intersect(const PixelRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  // The smallest rectangle holding both (an empty side does not count).
  PixelRect Union(const PixelRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  SDL_Rect ToSdl() const { return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)}; }
  static PixelRect FromSdl(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }
  bool operator==(const PixelRect&) const = default;
};

// The part of the target a frame must draw again: a few disjoint rectangles. Added rectangles that
// overlap are joined into the rectangle around both, as are any two whose surrounding rectangle is
// hardly bigger than the two together, and beyond kMaxRects the pair that wastes least is joined, so
// the list stays short and no pixel is ever in two rectangles (each is cleared and drawn on its own).
class DirtyRegion {
 public:
  static constexpr std::size_t kMaxRects = 8;

  void Clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  const std::vector<PixelRect>& rects() const { return rects_; }
  std::int64_t Area() const {
    std::int64_t area = 0;
    for (const PixelRect& r : rects_) area += r.Area();
    return area;
  }
  bool Overlaps(const PixelRect& r) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const PixelRect& o) { return o.Overlaps(r); });
  }

  void Add(const PixelRect& rect) {
    if (rect.Empty()) return;
    PixelRect r = rect;
    // Absorb every rectangle the new one meets (its growth may meet further ones).
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i = 0; i < rects_.size(); ++i) {
        if (rects_[i].Overlaps(r) || Cheap(rects_[i], r)) {
          r = r.Union(rects_[i]);
          rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
          grew = true;
          break;
        }
      }
    }
    rects_.push_back(r);
    while (rects_.size() > kMaxRects) JoinCheapestPair();
  }

 private:
  // Joining costs little when the rectangle around both adds at most a quarter to their own area.
  static bool Cheap(const PixelRect& a, const PixelRect& b) {
    const std::int64_t own = a.Area() + b.Area();
    return a.Union(b).Area() * 4 <= own * 5;
  }
  void JoinCheapestPair() {
    std::size_t bestI = 0;
    std::size_t bestJ = 1;
    std::int64_t bestWaste = -1;
    for (std::size_t i = 0; i < rects_.size(); ++i) {
      for (std::size_t j = i + 1; j < rects_.size(); ++j) {
        const std::int64_t waste = rects_[i].Union(rects_[j]).Area() - rects_[i].Area() - rects_[j].Area();
        if (bestWaste < 0 || waste < bestWaste) {
          bestWaste = waste;
          bestI = i;
          bestJ = j;
        }
      }
    }
    const PixelRect joined = rects_[bestI].Union(rects_[bestJ]);
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestJ));
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestI));
    Add(joined);  // may now overlap others
  }

  std::vector<PixelRect> rects_;
};

}  // namespace engine
