#pragma once

#include <string>

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The small tick-or-cross mark of the card views.
class SuccessIndicatorController : public engine::Behaviour {
 public:
  std::string sprSuccess = "ui/marca_acierto";
  std::string sprFail = "ui/marca_error";
  // The mark's image (this object when unset).
  ObjectRef image;

  void Show(bool success);
  void Hide();

  bool IsShown() const { return shown_; }
  bool IsShowingSuccess() const { return shown_ && success_; }
  bool IsShowingFail() const { return shown_ && !success_; }
  std::string KindName() const override { return "SuccessIndicatorController"; }

 protected:
  void Awake() override;

 private:
  engine::GameObject* Image() const;
  bool shown_ = false;
  bool success_ = false;
  engine::TaskHandle effect_;
};

}  // namespace Tavol_Visores
