/*
 * Implements both kinds of button, which block alike: the flag and the widget's interactable state
 * change together, so blocked() agrees with what these methods last set on screen.
 */
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"

namespace Tavol_Visores {

void BtnKeypadController::Block() {
  blocked_ = true;
  widgets::SetInteractable(&gameObject(), false);
}

void BtnKeypadController::Unblock() {
  blocked_ = false;
  widgets::SetInteractable(&gameObject(), true);
}

void BtnAnswerController::SetButtonWithInfo(const Tavol_Content::BtnAnswerInfo& info) {
  info_ = info;
  id_ = info.id;
  answer_ = info.textoRespuesta;
  // The caption object is optional; the id and answer are stored even without it.
  if (text) {
    widgets::SetText(text.get(), info.textoRespuesta);
    widgets::SetTextColor(text.get(), info.colorTextoBoton);
  }
}

void BtnAnswerController::Block() {
  blocked_ = true;
  widgets::SetInteractable(&gameObject(), false);
}

void BtnAnswerController::Unblock() {
  blocked_ = false;
  widgets::SetInteractable(&gameObject(), true);
}

}  // namespace Tavol_Visores
