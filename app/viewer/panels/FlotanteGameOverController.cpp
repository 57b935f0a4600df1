/*
 * Fills and opens the game-over panel, at once or after a delay, and leaves for the slot selection
 * scene on a tap. Show writes the same text and character to both layouts, then activates the one
 * matching leftHanded.
 */
#include "app/viewer/panels/FlotanteGameOverController.h"

#include "app/core/ScreenServices.h"
#include "app/core/TextCase.h"
#include "app/viewer/ViewerWidgets.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

using Tavol_Utils::GoToScene;
using Tavol_Utils::TranslatedText;

void FlotanteGameOverController::ShowAfterDelay(float delay) { StartTask(ShowAfterDelayTask(delay)); }

engine::Task FlotanteGameOverController::ShowAfterDelayTask(float delay) {
  co_await engine::WaitForSeconds(delay);
  Show();
}

void FlotanteGameOverController::Show() {
  shownText_ = Tavol_Utils::ToUpperText(
      TranslatedText(translations, Tavol_Language::LocalizedTextsDefinitions::VISOR_INTENTALO_OTRA_VEZ));
  widgets::SetText(txtCartela.get(), shownText_);
  widgets::SetText(txtCartelaLefties.get(), shownText_);
  // One draw decides the character for both layouts, and showingMan() reports it afterwards.
  showingMan_ = world().random().Value() < 0.5f;
  const std::string& sprite = showingMan_ ? sprMan : sprWoman;
  widgets::SetSpriteKey(imgPersonaje.get(), sprite);
  widgets::SetSpriteKey(imgPersonajeLefties.get(), sprite);
  widgets::SetActive(containerPanel.get(), !leftHanded);
  widgets::SetActive(containerPanelLefties.get(), leftHanded);
  // The canvas comes on last, so the panel appears already filled in.
  widgets::SetActive(canvas.get(), true);
  widgets::PlayAudio(audioSource.get());
}

void FlotanteGameOverController::Hide() {
  widgets::SetActive(canvas.get(), false);
  widgets::StopAudio(audioSource.get());
}

void FlotanteGameOverController::OnClick() {
  // Nothing in this class clears the flag, so only the first tap starts the scene change.
  if (blocked_) return;
  blocked_ = true;
  GoToScene(world(), "SlotSelection", 0.3f, "", true);
}

}  // namespace Tavol_Visores
