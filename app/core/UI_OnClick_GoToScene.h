#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace Tavol_Utils {

// A button behaviour that opens a configured scene once, after a short wait. It listens to the Button on
// its own object from the moment it is created.
class UI_OnClick_GoToScene : public engine::Behaviour {
 public:
  std::string sceneName;
  float delayBeforeGoToScene = 0.3f;
  std::string backScene;
  bool overrideBackScene = true;
  engine::Event<> OnBeforeSceneChanges;
  bool blockedButton = false;

  // The button's click: ignored once a tap has been taken.
  void OnClick();

  std::string KindName() const override { return "UI_OnClick_GoToScene"; }

 protected:
  void Awake() override;

 private:
  engine::Task GoAfterDelay();

  engine::EventConnection clickConnection_;
};

}  // namespace Tavol_Utils
