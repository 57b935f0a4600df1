/*
 * Combines authored colour and tint channel by channel; the alpha of the canvas groups scales only
 * a, leaving r, g and b alone.
 */
#include "engine/widgets/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/widgets/CanvasGroup.h"

namespace engine {

Color Graphic::DrawColor() const {
  const float groupAlpha = EffectiveAlpha(gameObject());
  return {color.r * transitionTint.r, color.g * transitionTint.g, color.b * transitionTint.b,
          color.a * transitionTint.a * groupAlpha};
}

}  // namespace engine
