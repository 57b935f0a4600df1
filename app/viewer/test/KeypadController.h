/*
 * Declares the component that holds the two ways of answering a test card and reports presses
 * outward as game objects. Listeners connect to its two events and look up the button component
 * themselves, so they do not have to track single buttons. Blocking can be applied to both panels
 * together or to one of them, and the zero key has three widths to choose from.
 */
#pragma once

#include <vector>

#include "app/content/FichaTest_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

class BtnAnswerController;
class BtnKeypadController;

// The two input panels of a test card: the answer buttons and the numeric keypad.
class KeypadController : public engine::Behaviour {
 public:
  // Weak references do not keep the keys alive, so an entry has to be checked before use.
  std::vector<engine::WeakRef<BtnKeypadController>> listKeypadButtons;
  ObjectRef panelNumericKeypad;
  ObjectRef panelTestButtons;
  engine::Prefab btnAnswerToInstantiate;
  ObjectRef btnZero;
  ObjectRef btnZeroDoubleSize;
  ObjectRef btnZeroTripleSize;
  engine::Event<engine::GameObject*> eventOnKeyPressed;
  engine::Event<engine::GameObject*> eventOnBtnAnswerPressed;

  void CreateAnswerButtons(const std::vector<Tavol_Content::BtnAnswerInfo>& list);
  void ClearAnswerButtons();
  void Block();
  void Unblock();
  void ShowNumericKeypad();
  void HideKeypad();
  void ShowTestButtons();
  void ShowBackButton();
  void HideBackButton();
  void ShowBtnZeroStandardSize();
  void ShowBtnZeroDoubleSize();
  void ShowBtnZeroTripleSize();
  void BlockButtonsAnswers();
  void BlockButtonsKeypad();
  void UnblockButtonsAnswers();
  void UnblockButtonsKeypad();
  void ClickKeypadButton(BtnKeypadController& button);
  void ClickAnswerButton(BtnAnswerController& button);

  bool blocked() const { return blocked_; }
  std::vector<BtnAnswerController*> AnswerButtons() const;
  // Looks a key up by its TKeypadItem number: 7 is the digit seven and 10 is the comma.
  BtnKeypadController* Key(int value) const;
  std::string KindName() const override { return "KeypadController"; }

 private:
  void ShowKeysBesideZero(bool comma, bool undo);
  bool blocked_ = false;
  std::vector<engine::WeakRef<BtnAnswerController>> listAnswerButtonsControllers;
};

}  // namespace Tavol_Visores
