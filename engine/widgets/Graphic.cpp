/*
 * Multiplies the authored colour by the tint, channel by channel; the group alpha, looked up or
 * passed in, scales only the final alpha.
 */
#include "engine/widgets/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/widgets/CanvasGroup.h"

namespace engine {

Color Graphic::DrawColor() const { return DrawColorWithGroupAlpha(EffectiveAlpha(gameObject())); }

Color Graphic::DrawColorWithGroupAlpha(float groupAlpha) const {
  return {color.r * transitionTint.r, color.g * transitionTint.g, color.b * transitionTint.b,
          color.a * transitionTint.a * groupAlpha};
}

}  // namespace engine
