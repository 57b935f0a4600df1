#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A path through the plane for MovePath tweens, evaluated by distance along it (so a follower moves at
// an even speed whatever the spacing of the points):
//  - Linear: straight segments through the points;
//  - CatmullRom: a smooth curve through every point (centripetal ends mirrored);
//  - Bezier: cubic segments given as anchor, out-tangent, in-tangent, anchor, out-tangent, ... (3n + 1
//    points), the way spline editors store a path with tangent handles.
// A path with fewer than two usable points stays at its single point (or the origin).
class TweenPath {
 public:
  enum class Type { Linear, CatmullRom, Bezier };

  TweenPath() = default;
  TweenPath(Type type, std::vector<Vector2> points);
  static TweenPath Linear(std::vector<Vector2> points) { return {Type::Linear, std::move(points)}; }
  static TweenPath CatmullRom(std::vector<Vector2> points) { return {Type::CatmullRom, std::move(points)}; }
  static TweenPath Bezier(std::vector<Vector2> points) { return {Type::Bezier, std::move(points)}; }

  Type type() const { return type_; }
  const std::vector<Vector2>& points() const { return points_; }
  // Moves one point (e.g. the end point onto a destination) and re-measures the path.
  void SetPoint(std::size_t index, Vector2 point);

  // The point at a fraction 0..1 of the path's length.
  Vector2 Evaluate(float fraction) const;
  // The direction of travel there (not normalized; zero on a degenerate path).
  Vector2 Tangent(float fraction) const;
  float Length() const { return length_; }

 private:
  int SegmentCount() const;
  // Position within segment `segment` at parameter u (0..1).
  Vector2 SegmentPoint(int segment, float u) const;
  // (segment, u) at a fraction of the length.
  void Locate(float fraction, int& segment, float& u) const;
  void Measure();

  static constexpr int kSamplesPerSegment = 24;

  Type type_ = Type::Linear;
  std::vector<Vector2> points_;
  // Cumulative length at each sample (kSamplesPerSegment per segment, plus the start).
  std::vector<float> cumulative_;
  float length_ = 0;
};

}  // namespace engine
