#pragma once

#include <memory>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/panels/IItemAtStarsPanel.h"
#include "engine/core/Component.h"

namespace Tavol_Content {
class Regalo_SO;
}

namespace Tavol_Visores {

// The prize at the end of the stars panel: a gift box while not won, the open box once won.
class PrizeController : public engine::Behaviour, public IItemAtStarsPanel {
 public:
  ObjectRef animatedPrize;
  ObjectRef completedPrize;
  std::shared_ptr<const Tavol_Content::Regalo_SO> RegaloInfo;

  bool Completed() const override { return completed_; }
  void Init(bool completed) override;
  void SetAsSuccess() override;
  void EnableWithEffect() override {}
  std::string KindName() const override { return "PrizeController"; }

 private:
  void ShowCompleted(bool completed);
  bool completed_ = false;
};

}  // namespace Tavol_Visores
