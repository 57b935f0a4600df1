#pragma once

#include <memory>

namespace Tavol_Content {
class Regalo_SO;
}

namespace Tavol_Visores {

enum class ItemAtStarsPanelType { Star = 0, Prize = 1 };

// What the stars panel builds for one item.
struct ItemAtStarsPanelInfo {
  ItemAtStarsPanelType type = ItemAtStarsPanelType::Star;
  bool completed = false;
  std::shared_ptr<const Tavol_Content::Regalo_SO> regaloInfo;  // prizes only
};

}  // namespace Tavol_Visores
