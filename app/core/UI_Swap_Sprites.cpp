#include "app/core/UI_Swap_Sprites.h"

#include "engine/widgets/Image.h"

namespace Tavol_UI {

void UI_Swap_Sprites::OnEnable() {
  if (!image) {
    image = gameObject().GetComponent<engine::Image>();
  }
  index_ = 0;
  StartTask(Swap());
}

engine::Task UI_Swap_Sprites::Swap() {
  // The task also stops by itself when this object goes inactive; an image elsewhere is checked here.
  while (true) {
    engine::Image* target = image.get();
    if (target == nullptr || !target->gameObject().activeInHierarchy() || listSpritesToSwap.empty()) {
      co_return;
    }
    if (index_ >= listSpritesToSwap.size()) {
      index_ = 0;
    }
    target->SetSprite(listSpritesToSwap[index_]);
    co_await engine::WaitForSeconds(timeShowingEachSprite);
    ++index_;
  }
}

}  // namespace Tavol_UI
