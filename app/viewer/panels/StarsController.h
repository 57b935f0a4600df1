#pragma once

#include <memory>
#include <vector>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/panels/AnimatedStarController.h"
#include "app/viewer/panels/IItemAtStarsPanel.h"
#include "app/viewer/panels/ItemAtStarsPanelInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

// The row of stars (one per card to solve) followed by the slot's prize. A prize is reached when the
// star just before it lights up, and nowhere else.
class StarsController : public engine::Behaviour {
 public:
  static constexpr float kTimeBetweenStars = 0.1f;
  static constexpr float kTimeBetweenDisabledStars = 0.2f;

  ObjectRef trPanelContainer;
  engine::Prefab starToInstantiate;
  engine::Prefab prizeToInstantiate;
  engine::WeakRef<AnimatedStarController> animatedStarController;
  ObjectRef audioSourceShowStar;
  bool robotMode = false;  // set by the scene from AppManager.Mode
  engine::Event<std::shared_ptr<const Tavol_Content::Regalo_SO>> eventRegaloGet;

  void SetWithItems(const std::vector<ItemAtStarsPanelInfo>& items);
  engine::Task ShowEnabledStars();
  void EnableNextStar(bool success);
  void OnAnimatedStarMovedToDestination(engine::GameObject* star);
  void SetPrizeAsCompleted(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo);
  engine::Task DisableAllStarsAfterDelay(float delay);

  // The items in panel order (null for an item whose object is gone).
  std::vector<IItemAtStarsPanel*> Items() const;
  std::vector<engine::GameObject*> ItemObjects() const;
  std::string KindName() const override { return "StarsController"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::vector<ObjectRef> listItemsAtPanel;
  engine::EventConnection flightConnection_;
};

}  // namespace Tavol_Visores
