/*
 * Declares a star that keeps two separate states: the look on screen and whether it is completed.
 * They can differ, since Init sets completion alone and the lit picture follows later through
 * EnableWithEffect.
 */
#pragma once

#include <string>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/panels/IItemAtStarsPanel.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// One star of the stars panel.
class StarController : public engine::Behaviour, public IItemAtStarsPanel {
 public:
  enum class Look { NotEnabled, Enabled, Failed };

  std::string sprStarEnabled = "ui/estrella_encendida";
  std::string sprStarNotEnabled = "ui/estrella_apagada";
  std::string sprStarFailed = "ui/estrella_fallada";
  ObjectRef image;      // the star picture
  ObjectRef particles;  // the sparkle shown when it lights up

  bool Completed() const override { return completed_; }
  void Init(bool completed) override;
  void EnableWithEffect() override;
  void SetAsSuccess() override;
  void SetAsFailed();
  void SetAsDisabled();

  Look look() const { return look_; }
  std::string KindName() const override { return "StarController"; }

 private:
  void ShowLook(Look look, bool withEffect);
  void PlayParticles();
  // Means played, not won: true after a success or a failure, and false again after SetAsDisabled.
  bool completed_ = false;
  Look look_ = Look::NotEnabled;
  // Kept apart from the sparkle's handle so that restarting one effect doesn't stop the other.
  engine::TaskHandle effect_;
  engine::TaskHandle particlesEffect_;
};

}  // namespace Tavol_Visores
