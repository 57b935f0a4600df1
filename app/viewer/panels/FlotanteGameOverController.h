/*
 * Holds the references and state of a game-over panel that exists in two layouts, one of them for
 * left-handed players. Whether it is shown is read from the canvas itself and not from a separate
 * flag, so the two can't disagree.
 */
#pragma once

#include <memory>
#include <string>

#include "app/core/Translations_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The game-over panel: a character with a "try again" sign; a tap anywhere leads back to the slots.
class FlotanteGameOverController : public engine::Behaviour {
 public:
  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  ObjectRef canvas;
  ObjectRef containerPanel;
  ObjectRef containerPanelLefties;
  ObjectRef imgPersonaje;
  ObjectRef imgPersonajeLefties;
  ObjectRef txtCartela;
  ObjectRef txtCartelaLefties;
  ObjectRef audioSource;
  std::string sprMan = "ui/mascota_2";
  std::string sprWoman = "ui/mascota_3";
  // Read when Show runs: set it before then, as a later change doesn't swap the layout of an open
  // panel.
  bool leftHanded = false;

  void ShowAfterDelay(float delay);
  void Show();
  void Hide();
  void OnClick();

  bool IsShown() const { return canvas && canvas->activeSelf(); }
  const std::string& shownText() const { return shownText_; }
  bool showingMan() const { return showingMan_; }
  std::string KindName() const override { return "FlotanteGameOverController"; }

 private:
  engine::Task ShowAfterDelayTask(float delay);
  std::string shownText_;
  bool showingMan_ = false;
  bool blocked_ = false;
};

}  // namespace Tavol_Visores
