/*
 * Describes a path through points that can be followed at an even pace. Measure samples the
 * segments and stores the running length at each sample, Locate turns a fraction of the total
 * length back into a segment and a parameter, and SegmentPoint computes the position there. The
 * length table depends on the points, so every change to them must be followed by Measure.
 */
#include "engine/tween/TweenPath.h"

#include <algorithm>

namespace engine {

TweenPath::TweenPath(Type type, std::vector<Vector2> points) : type_(type), points_(std::move(points)) {
  Measure();
}

void TweenPath::SetPoint(std::size_t index, Vector2 point) {
  // An index out of range is ignored, so this cannot add points.
  if (index >= points_.size()) return;
  points_[index] = point;
  Measure();
}

int TweenPath::SegmentCount() const {
  const int n = static_cast<int>(points_.size());
  // Neighbouring Bezier segments share an end point: 4 points make one segment and 7 make two.
  // Points left over, as with 6, are not used.
  if (type_ == Type::Bezier) return n >= 4 ? (n - 1) / 3 : 0;
  return n >= 2 ? n - 1 : 0;
}

// The segment must be below SegmentCount(), since the points are read without a bounds check.
Vector2 TweenPath::SegmentPoint(int segment, float u) const {
  switch (type_) {
    case Type::Linear:
      return Lerp(points_[segment], points_[segment + 1], u);
    case Type::CatmullRom: {
      const int last = static_cast<int>(points_.size()) - 1;
      const Vector2 p1 = points_[segment];
      const Vector2 p2 = points_[segment + 1];
      // Beyond the ends the curve continues by mirroring the neighbouring point.
      const Vector2 p0 = segment > 0 ? points_[segment - 1] : p1 + (p1 - p2);
      const Vector2 p3 = segment + 2 <= last ? points_[segment + 2] : p2 + (p2 - p1);
      const float u2 = u * u;
      const float u3 = u2 * u;
      // Gives p1 at u = 0 and p2 at u = 1, so the curve passes through its points and the segments
      // join.
      return (p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * u2 +
              (p1 * 3 - p0 - p2 * 3 + p3) * u3) *
             0.5f;
    }
    case Type::Bezier: {
      const Vector2 a = points_[segment * 3];
      const Vector2 b = points_[segment * 3 + 1];
      const Vector2 c = points_[segment * 3 + 2];
      const Vector2 d = points_[segment * 3 + 3];
      const float v = 1 - u;
      return a * (v * v * v) + b * (3 * v * v * u) + c * (3 * v * u * u) + d * (u * u * u);
    }
  }
  return points_[segment];
}

void TweenPath::Measure() {
  cumulative_.clear();
  length_ = 0;
  const int segments = SegmentCount();
  if (segments == 0) return;
  cumulative_.reserve(static_cast<std::size_t>(segments * kSamplesPerSegment + 1));
  cumulative_.push_back(0);
  Vector2 previous = SegmentPoint(0, 0);
  for (int s = 0; s < segments; ++s) {
    for (int i = 1; i <= kSamplesPerSegment; ++i) {
      const Vector2 p = SegmentPoint(s, static_cast<float>(i) / kSamplesPerSegment);
      // Adds up straight chords, so the length of a curve is a close approximation.
      length_ += (p - previous).Length();
      cumulative_.push_back(length_);
      previous = p;
    }
  }
}

void TweenPath::Locate(float fraction, int& segment, float& u) const {
  const int segments = SegmentCount();
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  int sample = 0;
  float within = 0;
  if (length_ > 0) {
    const float distance = fraction * length_;
    const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), distance);
    // Fraction 0 finds the first entry, which has no predecessor, so the index is held at 1 or
    // more. With lengths 0, 1, 3 and a distance of 2 the search finds index 2, and the point lies
    // halfway between samples 1 and 2.
    sample =
        std::clamp(static_cast<int>(it - cumulative_.begin()), 1, static_cast<int>(cumulative_.size()) - 1);
    const float d0 = cumulative_[sample - 1];
    const float d1 = cumulative_[sample];
    within = d1 > d0 ? (distance - d0) / (d1 - d0) : 0;
    sample -= 1;
  } else {
    // A path of zero length: spread evenly over the parameter instead.
    const float total = fraction * static_cast<float>(segments * kSamplesPerSegment);
    // At fraction 1 the total is one past the last interval, so the last one is used with `within`
    // equal to 1.
    sample = std::min(static_cast<int>(total), segments * kSamplesPerSegment - 1);
    within = total - static_cast<float>(sample);
  }
  segment = std::min(sample / kSamplesPerSegment, segments - 1);
  const int inSegment = sample - segment * kSamplesPerSegment;
  u = (static_cast<float>(inSegment) + within) / kSamplesPerSegment;
}

Vector2 TweenPath::Evaluate(float fraction) const {
  // Too few points for a segment still give a position: the first point, or the zero vector if
  // there are none.
  if (SegmentCount() == 0) return points_.empty() ? Vector2{} : points_.front();
  int segment = 0;
  float u = 0;
  Locate(fraction, segment, u);
  return SegmentPoint(segment, u);
}

Vector2 TweenPath::Tangent(float fraction) const {
  if (SegmentCount() == 0) return {};
  int segment = 0;
  float u = 0;
  Locate(fraction, segment, u);
  constexpr float kStep = 1e-3f;
  // At the ends of a segment the step is cut to one side, so the difference is divided by the real
  // distance u1 - u0. The result is not of unit length.
  const float u0 = std::max(0.0f, u - kStep);
  const float u1 = std::min(1.0f, u + kStep);
  return (SegmentPoint(segment, u1) - SegmentPoint(segment, u0)) * (1 / (u1 - u0));
}

}  // namespace engine
