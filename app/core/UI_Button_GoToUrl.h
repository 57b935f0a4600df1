#pragma once

#include <string>

#include "app/core/LocalizedTextsDefinitions.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Text;
}

namespace Tavol_UI {

// A button that opens an external web page in the system browser. It listens to the Button on its own
// object and writes its label on txtLabel (a text among the button's children when not set).
class UI_Button_GoToUrl : public engine::Behaviour {
 public:
  static constexpr float kDelayBeforeOpening = 0.3f;

  std::string url;
  Tavol_Language::LocalizedTextsDefinitions buttonLabelDefinition =
      Tavol_Language::LocalizedTextsDefinitions::VARIOS_POLITICA_PRIVACIDAD;
  engine::WeakRef<engine::Text> txtLabel;

  // Ignored while blocked; otherwise blocks, opens the page after 0.3 s and unblocks.
  void OnClick();
  bool blocked() const { return blocked_; }
  // The button's label: the global text of buttonLabelDefinition in upper case.
  const std::string& label() const { return label_; }

  std::string KindName() const override { return "UI_Button_GoToUrl"; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  engine::Task OpenAfterDelay();

  bool blocked_ = false;
  std::string label_;
  engine::EventConnection clickConnection_;
};

// Upper case of a UTF-8 text, Spanish letters with accents, ñ and ü among them.
std::string ToUpperSpanish(const std::string& text);

}  // namespace Tavol_UI
