#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
}

namespace Tavol_UI {

// A frame animation of an image: while enabled it shows the sprites in turn, each for
// timeShowingEachSprite seconds, from the first again after the last.
class UI_Swap_Sprites : public engine::Behaviour {
 public:
  std::vector<engine::SpriteHandle> listSpritesToSwap;
  float timeShowingEachSprite = 0.3f;
  // The picture that changes; the Image on its own object when not set.
  engine::WeakRef<engine::Image> image;

  std::string KindName() const override { return "UI_Swap_Sprites"; }

 protected:
  void OnEnable() override;

 private:
  engine::Task Swap();

  std::size_t index_ = 0;
};

}  // namespace Tavol_UI
