#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/ScreenTranslations.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {
class Text;
}

namespace Tavol_Utils {

// One picture button of the gate and the sentence that names its picture.
struct ParentalButtonWithDescriptionDefinition {
  engine::WeakRef<engine::GameObject> parentalButton;
  Tavol_Language::LocalizedTextsDefinitions descriptionDefinition{};
};

// The adult challenge in front of the account screens: a sentence asks to touch one of a few pictures;
// only the named one passes. Each opening shuffles two pictures and draws a new answer.
class ParentalController : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/parental";

  Tavol_Utils::ScreenTranslations translations;
  std::vector<ParentalButtonWithDescriptionDefinition> listParentalButtonsWithDefinitions;
  engine::WeakRef<engine::GameObject> panelBackground;
  engine::WeakRef<engine::GameObject> box;
  engine::WeakRef<engine::Text> txtTitle;
  engine::WeakRef<engine::Text> txtDescription;
  // Raised once per answer: true when the named picture was touched.
  engine::Event<bool> eventOnParentalCompleted;
  engine::WeakRef<engine::GameObject> correctButton;
  bool blockedButtons = false;
  // A uniform position in 0..count-1; the world's random source unless a test sets another.
  std::function<int(int count)> randomIndex;

  void ShowParental();
  void ClickParentalButton(engine::GameObject& clickedButton);
  void ClickBackground();
  void Hide(float delay);
  // The gate is open (its backdrop shown).
  bool IsShown() const;

  std::string KindName() const override { return "ParentalController"; }

 protected:
  void Start() override;

 private:
  int Pick(int count);
  engine::Task ShowButtons();
  engine::Task HideAfter(float delay);
};

}  // namespace Tavol_Utils
