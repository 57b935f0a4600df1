/*
 * Opens a web page a short moment after a click and labels its button in capitals. Awake connects
 * the click and finds the label text, which Start then fills once. OnClick and OpenAfterDelay
 * share blocked_, which drops clicks while an opening is pending.
 */
#include "app/core/UI_Button_GoToUrl.h"

#include "app/core/LanguageManager.h"
#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Text.h"

namespace Tavol_UI {

std::string ToUpperSpanish(const std::string& text) {
  std::string upper;
  upper.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') {
      upper.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // Latin-1 letters à..þ (except ÷) are two bytes, C3 A0..BE; their capitals are 0x20 lower.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      upper.push_back(static_cast<char>(c));
      // For example é, bytes C3 A9, becomes C3 89, which is É.
      upper.push_back(static_cast<char>(next >= 0xA0 && next <= 0xBE && next != 0xB7 ? next - 0x20 : next));
      ++i;
    } else {
      upper.push_back(static_cast<char>(c));
    }
  }
  return upper;
}

void UI_Button_GoToUrl::Awake() {
  if (engine::Button* button = gameObject().GetComponent<engine::Button>()) {
    clickConnection_ = button->onClick.Connect([this] { OnClick(); });
  }
  // A label set in the scene takes precedence; the search runs only when there is none.
  if (!txtLabel) {
    txtLabel = gameObject().GetComponentInChildren<engine::Text>();
  }
}

void UI_Button_GoToUrl::Start() {
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  label_ = language != nullptr
               ? ToUpperSpanish(language->GetTranslationForTextDefinition(buttonLabelDefinition))
               : std::string();
  if (engine::Text* text = txtLabel.get()) {
    text->SetText(label_);
  }
}

void UI_Button_GoToUrl::OnClick() {
  if (blocked_) {
    return;
  }
  // Set before the task starts, so a second click during the 0.3 s delay does not open the page
  // twice.
  blocked_ = true;
  StartTask(OpenAfterDelay());
}

engine::Task UI_Button_GoToUrl::OpenAfterDelay() {
  co_await engine::WaitForSeconds(kDelayBeforeOpening);
  world().platform().OpenURL(url);
  blocked_ = false;
}

}  // namespace Tavol_UI
