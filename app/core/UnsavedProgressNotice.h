#pragma once

#include <functional>
#include <string>

#include "app/core/ScreenKit.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace Tavol_UI {

// Tells the child's parent that progress cannot be saved at the moment (the storage keeps it in memory
// and writes it as soon as it can). It reads its probe once a frame and shows its panel while the probe
// says so; it never takes a touch, so the screen below goes on working.
class UnsavedProgressNotice : public engine::Behaviour {
 public:
  std::function<bool()> isUnsaved;
  engine::WeakRef<engine::GameObject> panel;

  bool shown() const { return shown_; }
  std::string KindName() const override { return "UnsavedProgressNotice"; }

 protected:
  void Start() override { Refresh(); }
  void Update() override { Refresh(); }

 private:
  void Refresh();
  bool shown_ = false;
};

}  // namespace Tavol_UI

namespace Tavol_Utils::kit {

// The notice as an object named "UnsavedNotice" at `place`: a warm plate ("UnsavedNotice/Panel") with the
// title "No se puede guardar el progreso" and a line below it, both from the game's texts.
Tavol_UI::UnsavedProgressNotice& UnsavedProgressNoticeNode(engine::GameObject* parent, const Place& place,
                                                           std::function<bool()> isUnsaved);

}  // namespace Tavol_Utils::kit
