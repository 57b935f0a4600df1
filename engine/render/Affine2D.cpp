/*
 * Inverts 2-D affine maps and builds rotations.
 */
#include "engine/render/Affine2D.h"

#include <cmath>
#include <numbers>

namespace engine {

bool Affine2D::Invert(Affine2D& out) const {
  const float det = Determinant();
  if (std::fabs(det) < 1e-12f) return false;
  const float inv = 1.0f / det;
  Affine2D r;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  // The inverse shift is the old one sent through the inverted linear part and negated: scales 2
  // and 4 with shift (6, 8) give 0.5, 0.25 and (-3, -2).
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  out = r;
  return true;
}

Affine2D Affine2D::Rotation(float degrees) {
  if (degrees == 0) return {};
  const double rad = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  const auto cs = static_cast<float>(std::cos(rad));
  const auto sn = static_cast<float>(std::sin(rad));
  return {cs, sn, -sn, cs, 0, 0};
}

}  // namespace engine
