/*
 * Declares the view that sits between a test card's logic and its widgets. A card calls Init to
 * fill it, listens to the two public events for the player's input, reads the answer back with
 * GetContainerSolutionText and shows the outcome through the status and success methods. Clear has
 * to run between cards, because the words and the answer buttons stay until they are reset.
 */
#pragma once

#include <string>
#include <vector>

#include "app/content/FichaTest_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "app/viewer/framework/FichaAssets.h"
#include "app/viewer/framework/FontSizesForFichas.h"
#include "app/viewer/test/TKeypadItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

class BtnCheckController;
class ContainerResultadoController;
class KeypadController;
class SuccessIndicatorController;

// The view of a test card: the central picture, the key word, the result box and the input panels.
class TestUIController : public engine::Behaviour {
 public:
  ObjectRef imgCentral;
  ObjectRef txtPalabraClave;
  ObjectRef txtPalabraFinal;
  // The four controllers are held weakly, so the view owns none of them and tests each one before
  // use.
  engine::WeakRef<ContainerResultadoController> containerSolutionController;
  engine::WeakRef<SuccessIndicatorController> successIndicatorController;
  engine::WeakRef<KeypadController> keypadController;
  engine::WeakRef<BtnCheckController> btnCheckController;
  // Carries the id of the tapped answer, not its text.
  engine::Event<std::string> eventOnBtnAnswerClicked;
  // Carries the digit as a number, 0 to 9.
  engine::Event<int> eventOnBtnKeypadClicked;

  void Init(SpriteRef sprCentralImage, const std::string& initMainWord,
            const std::vector<Tavol_Content::BtnAnswerInfo>& listAnswersInfo, FontSizesForFichas fontSize,
            const std::string& idAnswer);
  void ShowFinalWord(const std::string& finalWord);
  void SetResultContainerStatus(TStatusContainerResultado status);
  void Clear();
  void ShowAsSuccess();
  void ShowAsFailed();
  std::string GetContainerSolutionText() const;
  void ResetSuccessIndicators();
  void ResetPalabraClave();
  void ResetContainerSolution();
  void ResetAnswerButtons();
  void OnBtnAnswerClicked(engine::GameObject* btnAnswer);
  void OnBtnkeypadClicked(engine::GameObject* key);

  const std::string& palabraClave() const { return palabraClave_; }
  const std::string& palabraFinal() const { return palabraFinal_; }
  std::string KindName() const override { return "TestUIController"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::string palabraClave_;
  std::string palabraFinal_;
  // Kept from Awake so that OnDestroy can end the two subscriptions.
  engine::EventConnection keyConnection_;
  engine::EventConnection answerConnection_;
};

}  // namespace Tavol_Visores
