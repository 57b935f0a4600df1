/*
 * Holds the answer given so far and draws it with a growing text, a cursor and colours that follow
 * the status. Changes to the text pass through ShowText, which writes the label and can restart
 * its animation. The text and the answer id are separate: SetAnswer sets both, while the typing
 * methods touch the text alone. IsCorrect later compares one or the other with IdAnswer.
 */
#include "app/viewer/test/ContainerResultadoController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

void ContainerResultadoController::Awake() {
  // Zero scale hides the label until the first text grows in.
  if (txtAnswer) txtAnswer->rect().localScale = {0, 0, 1};
  SetStatus(status_);
}

void ContainerResultadoController::SetStatus(TStatusContainerResultado status) {
  status_ = status;
  if (static_cast<int>(status) > 3) {
    engine::Log::Error(
        "[ContainerResultadoController] ERROR: Se ha intentado asignar un status inexistente al contenedor");
    return;
  }
  // ERROR alone has its own pair of colours; the other accepted statuses share the normal pair.
  const bool error = status == TStatusContainerResultado::ERROR;
  background_ = error ? colorError : colorNormal;
  widgets::SetImageColor(imgBackground.get(), background_);
  widgets::SetImageColor(imgCursor.get(), error ? colorErrorCursor : colorNormalCursor);
}

void ContainerResultadoController::ShowText(bool grow) {
  widgets::SetText(txtAnswer.get(), text_);
  if (!grow || !txtAnswer) return;
  // Stops a growth still running, or two tasks would write the same scale.
  StopTask(grow_);
  if (gameObject().activeInHierarchy()) {
    grow_ = StartTask(effects::Scale(txtAnswer, {0, 0, 1}, {1, 1, 1}, 0.3f, ViewerEase::SPRING, 0));
  } else {
    // An inactive object starts no task and takes its final scale at once.
    txtAnswer->rect().localScale = {1, 1, 1};
  }
}

void ContainerResultadoController::SetAnswer(const std::string& textToShow, const std::string& idAnswer) {
  text_ = textToShow;
  IdCurrentAnswer = idAnswer;
  ShowText(true);
  // A new answer withdraws the error mark, which makes the box ready to validate again.
  if (status_ == TStatusContainerResultado::ERROR) SetStatus(TStatusContainerResultado::NORMAL);
}

void ContainerResultadoController::SetText(const std::string& text) {
  text_ = text;
  ShowText(true);
}

void ContainerResultadoController::SetFontSize(FontSizesForFichas size) {
  if (!txtAnswer) {
    engine::Log::Error("[ContainerResultadoController] ERROR: txtAnswer es nulo");
    return;
  }
  // With duplicate entries the last match wins; with no match the earlier size stays, and 0 means
  // that none was ever found.
  for (const CustomizableFontSize& entry : fontSizesAvailable) {
    if (entry.sizeDescription == size) fontSize_ = entry.size;
  }
  if (fontSize_ > 0) widgets::SetTextSize(txtAnswer.get(), fontSize_);
}

void ContainerResultadoController::AddTextToShow(const std::string& textToShow) {
  text_ += textToShow;
  ShowText(true);
}

void ContainerResultadoController::DeleteLastCharacter() {
  // With no text, size() - 1 would wrap round to a huge index.
  if (text_.empty()) return;
  // Removes one UTF-8 character, not one byte.
  std::size_t cut = text_.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
  // For "5ñ", bytes 35 C3 B1, cut starts at 2, steps back over B1 to C3 at 1, and the erase leaves
  // "5".
  text_.erase(cut);
  ShowText(true);
}

void ContainerResultadoController::Reset() {
  text_.clear();
  IdCurrentAnswer.clear();
  ShowText(false);
  if (txtAnswer) txtAnswer->rect().localScale = {0, 0, 1};
  SetStatus(TStatusContainerResultado::NORMAL);
}

void ContainerResultadoController::Select() {
  widgets::SetActive(cursor.get(), true);
  if (cursor && gameObject().activeInHierarchy()) {
    StartTask(effects::Scale(cursor, {0, 1, 1}, {1, 1, 1}, 0.1f, ViewerEase::LINEAR, 0));
  }
}

void ContainerResultadoController::UnSelect() { widgets::SetActive(cursor.get(), false); }

bool ContainerResultadoController::IsCorrect(bool useTextToCheckSuccess) const {
  // Without text the answer is wrong even if the ids match.
  if (IsEmpty()) return false;
  return (useTextToCheckSuccess ? text_ : IdCurrentAnswer) == IdAnswer;
}

void ContainerResultadoController::Click() {
  // Listeners run before the cursor is shown, so one that unselects the boxes does not hide this
  // one's cursor.
  eventOnContainerResultadoTouched.Invoke(&gameObject());
  Select();
}

}  // namespace Tavol_Visores
