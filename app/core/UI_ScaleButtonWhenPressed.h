#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace Tavol_UI {

// Shrinks its button a little while a finger holds it down.
class UI_ScaleButtonWhenPressed : public engine::Behaviour {
 public:
  engine::Vector3 scaleForButtonDown{0.95f, 0.95f, 0.95f};

  void OnPointerDown();
  void OnPointerUp();

  std::string KindName() const override { return "UI_ScaleButtonWhenPressed"; }

 protected:
  void Awake() override;

 private:
  engine::EventConnection downConnection_;
  engine::EventConnection upConnection_;
};

}  // namespace Tavol_UI
