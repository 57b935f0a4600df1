#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
struct PointerEventData;
}  // namespace engine

namespace Tavol_UI {

// A button with an up and a down picture: pressed, it shows the down picture and nudges its content
// (itemsToMove) 2 units right and down, as if pushed in; released, it comes back.
class UI_Button_Two_States : public engine::Behaviour {
 public:
  enum class tStatus {
    DOWN = 0,
    UP = 1,
  };

  // How far the items move while the button is down (right and down).
  static constexpr float kPressOffset = 2.0f;

  engine::SpriteHandle sprUp;
  engine::SpriteHandle sprDown;
  bool setToNativeSize = false;
  std::vector<engine::WeakRef<engine::GameObject>> itemsToMove;
  // The picture that swaps; the Image on the button's own object when not set.
  engine::WeakRef<engine::Image> image;
  tStatus status = tStatus::UP;

  bool Blocked() const { return blocked_; }
  void SetBlocked(bool blocked) { blocked_ = blocked; }

  // The button's pointer handlers; the slot screen's touch pad calls them too.
  void OnPointerDown();
  void OnPointerUp();
  void SetDown();
  void SetUp();
  // Shows the up picture, nothing else.
  void Reset();

  std::string KindName() const override { return "UI_Button_Two_States"; }

 protected:
  void Awake() override;

 private:
  void ShowSprite(const engine::SpriteHandle& sprite);
  void MoveItems(float dx, float dy);

  bool blocked_ = false;
  engine::EventConnection downConnection_;
  engine::EventConnection upConnection_;
};

}  // namespace Tavol_UI
