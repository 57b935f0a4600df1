#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class World;
}

namespace Tavol_Content {
class AvatarItem_SO;
}

namespace Tavol_Utils {

// Carries the costume item just won in the prize panel to the costume screen. It sits on a surviving
// object named "DataBetweenScenes".
class DataBetweenScenes : public engine::Behaviour {
 public:
  std::shared_ptr<const Tavol_Content::AvatarItem_SO> avatarItemRecentlyAdded;

  // The carrier on the object named "DataBetweenScenes", or a new one on a new surviving object of that
  // name.
  static DataBetweenScenes& FindOrCreate(engine::World& world);
  // The carrier, or none.
  static DataBetweenScenes* Find(engine::World& world);
  // Destroys the carrier's object if there is one.
  static void DestroyIfExists(engine::World& world);

  std::string KindName() const override { return "DataBetweenScenes"; }
};

}  // namespace Tavol_Utils
