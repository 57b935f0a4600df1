#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The check button of the card view, shared by every card kind. It starts shrunk to nothing (hidden).
class BtnCheckController : public engine::Behaviour {
 public:
  void Show(float delay);
  void Hide(float delay);
  void Block();
  void Unblock();

  bool blocked() const { return blocked_; }
  // Fully grown (or growing towards it).
  bool IsShown() const { return targetShown_; }
  std::string KindName() const override { return "BtnCheckController"; }

 protected:
  void Awake() override;

 private:
  bool blocked_ = false;
  bool targetShown_ = false;
  engine::TaskHandle effect_;
};

}  // namespace Tavol_Visores
