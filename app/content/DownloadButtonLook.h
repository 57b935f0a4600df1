#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Assets {

// The pressed look of a picture button: while a finger holds the button down, the `pressedLook` object
// (the button's "down" picture laid over its "up" picture) shows; it hides again when the finger lifts or
// the button goes away. Sits on the object of the engine Button it follows.
class DownloadButtonLook : public engine::Behaviour {
 public:
  engine::WeakRef<engine::GameObject> pressedLook;

  bool ShowsPressed() const;

  std::string KindName() const override { return "DownloadButtonLook"; }

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  void SetPressed(bool pressed);

  engine::EventConnection down_;
  engine::EventConnection up_;
};

}  // namespace Tavol_Assets
