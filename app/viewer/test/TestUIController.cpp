/*
 * Connects the input panels of a test card to its result box and check button. Awake subscribes to
 * both keypad events; a press then arrives as a game object, is resolved to its button component
 * and changes the box before an id or a digit is passed on to outside listeners. Init fills the
 * view for a card and Clear empties it again. The linked controllers are looked up at each use,
 * and a step whose controller is gone is skipped.
 */
#include "app/viewer/test/TestUIController.h"

#include "app/viewer/BtnCheckController.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/panels/SuccessIndicatorController.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/ContainerResultadoController.h"
#include "app/viewer/test/KeypadController.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

void TestUIController::Awake() {
  if (auto* keypad = keypadController.get()) {
    keyConnection_ =
        keypad->eventOnKeyPressed.Connect([this](engine::GameObject* key) { OnBtnkeypadClicked(key); });
    answerConnection_ =
        keypad->eventOnBtnAnswerPressed.Connect([this](engine::GameObject* b) { OnBtnAnswerClicked(b); });
  }
}

// Both callbacks capture this, so they have to be cut here; a press after destruction would
// otherwise call into a dead object.
void TestUIController::OnDestroy() {
  keyConnection_.Disconnect();
  answerConnection_.Disconnect();
}

void TestUIController::Init(SpriteRef sprCentralImage, const std::string& initMainWord,
                            const std::vector<Tavol_Content::BtnAnswerInfo>& listAnswersInfo,
                            FontSizesForFichas fontSize, const std::string& idAnswer) {
  SetSprite(imgCentral.get(), sprCentralImage);
  palabraClave_ = initMainWord;
  widgets::SetText(txtPalabraClave.get(), initMainWord);
  if (auto* keypad = keypadController.get()) {
    // The answer panel is opened whatever the card's kind; a card that wants digits has to switch
    // panels after Init.
    keypad->ShowTestButtons();
    keypad->CreateAnswerButtons(listAnswersInfo);
  }
  if (auto* box = containerSolutionController.get()) {
    box->SetFontSize(fontSize);
    box->IdAnswer = idAnswer;
  }
}

void TestUIController::ShowFinalWord(const std::string& finalWord) {
  palabraFinal_ = finalWord;
  widgets::SetText(txtPalabraFinal.get(), finalWord);
  widgets::SetActive(txtPalabraFinal.get(), true);
}

void TestUIController::SetResultContainerStatus(TStatusContainerResultado status) {
  if (auto* box = containerSolutionController.get()) box->SetStatus(status);
}

void TestUIController::ResetSuccessIndicators() {
  if (auto* indicator = successIndicatorController.get()) indicator->Hide();
}

void TestUIController::ResetPalabraClave() {
  // The stored word and the shown text are cleared together so that palabraClave() agrees with the
  // screen.
  palabraClave_.clear();
  widgets::SetText(txtPalabraClave.get(), "");
}

void TestUIController::ResetContainerSolution() {
  if (auto* box = containerSolutionController.get()) box->Reset();
}

void TestUIController::ResetAnswerButtons() {
  if (auto* keypad = keypadController.get()) keypad->ClearAnswerButtons();
}

// Leaves the central picture as it is, since Init sets a new one for the next card.
void TestUIController::Clear() {
  ResetSuccessIndicators();
  ResetPalabraClave();
  ResetContainerSolution();
  ResetAnswerButtons();
  // The final word belongs to the card that was solved; the next card starts without one.
  palabraFinal_.clear();
  widgets::SetText(txtPalabraFinal.get(), "");
  widgets::SetActive(txtPalabraFinal.get(), false);
}

void TestUIController::ShowAsSuccess() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(true);
}

void TestUIController::ShowAsFailed() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(false);
}

std::string TestUIController::GetContainerSolutionText() const {
  auto* box = containerSolutionController.get();
  // Without a box the result is an empty string, which a caller cannot tell from a box with no
  // text.
  return box != nullptr ? box->GetContainerText() : std::string();
}

void TestUIController::OnBtnAnswerClicked(engine::GameObject* btnAnswer) {
  auto* button = btnAnswer != nullptr ? btnAnswer->GetComponent<BtnAnswerController>() : nullptr;
  if (button == nullptr) {
    engine::Log::Error("[TestUIController] ERROR: No se ha recibido el boton de respuesta pulsado");
    return;
  }
  if (auto* box = containerSolutionController.get()) box->SetAnswer(button->Answer(), button->Id());
  if (auto* check = btnCheckController.get()) check->Show(0);
  // Raised last, so listeners find the box already holding the answer.
  eventOnBtnAnswerClicked.Invoke(button->Id());
}

// Digits and undo act here; another key, such as the comma, falls through both branches and
// changes nothing. Undo raises no event, so outside listeners hear about digits alone.
void TestUIController::OnBtnkeypadClicked(engine::GameObject* keyObject) {
  auto* key = keyObject != nullptr ? keyObject->GetComponent<BtnKeypadController>() : nullptr;
  if (key == nullptr) {
    engine::Log::Error("[TestUIController] ERROR: No se ha recibido el boton del teclado pulsado");
    return;
  }
  auto* box = containerSolutionController.get();
  if (key->IsNumericKey()) {
    if (box != nullptr) box->SetText(std::to_string(key->GetValueAsInt()));
    if (auto* check = btnCheckController.get()) check->Show(0);
    eventOnBtnKeypadClicked.Invoke(key->GetValueAsInt());
  } else if (key->isKeyUndo()) {
    if (box != nullptr) {
      box->DeleteLastCharacter();
      // The check button goes away only if what is left after the deletion can no longer be
      // validated.
      if (!box->IsReadyToValidate()) {
        if (auto* check = btnCheckController.get()) check->Hide(0);
      }
    }
  }
}

}  // namespace Tavol_Visores
