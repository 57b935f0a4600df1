#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The viewer's navigation bar: in robot mode the home and avatar buttons are hidden.
class VisorNavigationButtonsController : public engine::Behaviour {
 public:
  ObjectRef btnHome;
  ObjectRef btnAvatar;
  std::string KindName() const override { return "VisorNavigationButtonsController"; }

 protected:
  void Awake() override;
};

}  // namespace Tavol_Visores
