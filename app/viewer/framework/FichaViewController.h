/*
 * Declares the screen that card controllers work through, so they can handle texts, sound and
 * buttons without touching the widgets themselves. Calls go down through its methods to weakly
 * held widgets and sub-controllers, and user input comes back up through public events. Texts,
 * clips and narration statuses are kept as plain values, so they can be queried without reading a
 * widget.
 */
#pragma once

#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "app/viewer/framework/AudioStatus.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

// Forward declarations are enough here because the header only names these types inside WeakRef; a
// source file that calls through one must include its header.
class BtnCheckController;
class BtnNarrationController;
class HelpController;
class KeypadController;
class SelectionWithButtonsUIController;
class SelectionWithImagesUIController;
class TestUIController;
class FichaVerbFormsUIController;

// The card view shared by every card kind: statement and problem texts, the two narration players, one
// container per kind, the check and narration buttons, and the input events the kinds subscribe to.
class FichaViewController : public engine::Behaviour {
 public:
  ObjectRef txtEnunciado;
  ObjectRef txtPlanteamiento;
  ObjectRef containerPlanteamiento;
  ObjectRef txtFichaId;
  ObjectRef audioSourcePrimaryNarration;
  ObjectRef audioSourceSecondaryNarration;
  // ShowItemsForFichaType switches these five containers together, so a new card kind with its own
  // container needs a line there too.
  ObjectRef containerFichaTest;
  ObjectRef containerFichaSelectionItemsWithImage;
  ObjectRef containerFichasSelectionItemsWithButtons;
  ObjectRef containerFichasVerbFormsHorizontal;
  ObjectRef containerFichasVerbFormsVertical;
  // These references do not keep their targets alive and may be empty, so the methods fetch the
  // pointer and test it before each use.
  engine::WeakRef<BtnCheckController> btnCheckController;
  engine::WeakRef<BtnNarrationController> btnNarrationController;
  engine::WeakRef<HelpController> helpController;
  engine::WeakRef<KeypadController> keypadController;
  engine::WeakRef<SelectionWithButtonsUIController> selectionWithButtonsViewController;
  engine::WeakRef<SelectionWithImagesUIController> selectionWithImagesUIController;
  engine::WeakRef<TestUIController> testUIController;
  engine::WeakRef<FichaVerbFormsUIController> verbFormsHorizontalUIController;
  engine::WeakRef<FichaVerbFormsUIController> verbFormsVerticalUIController;
  // The verb layout of the card on screen.
  engine::WeakRef<FichaVerbFormsUIController> verbFormsUIController;

  // StopNarrations reads this to decide whether item narrations need stopping, so it must match
  // the card on screen.
  Tavol_Content::TFicha typeFicha = Tavol_Content::TFicha::TEST_BOTONERA;
  // Moves from NOT_PLAYED to PLAYING and then PLAYED. Unlike the secondary status, it is not reset
  // by ShowItemsForFichaType.
  AudioStatus primaryNarrationPlayStatus = AudioStatus::NOT_PLAYED;
  AudioStatus secondaryNarrationPlayStatus = AudioStatus::NOT_PLAYED;

  // Subscribers keep the connection returned by Connect and drop it when their card leaves;
  // otherwise a departed card would go on reacting to input.
  engine::Event<> eventOnBtnCheckClicked;
  engine::Event<std::string> eventOnBtnAnswerClicked;
  engine::Event<int> eventOnBtnKeypadClicked;
  engine::Event<std::string> eventOnSelectionItemWithImageClicked;
  engine::Event<std::string> eventOnSelectionItemWithButtonClicked;

  void ShowItemsForFichaType(Tavol_Content::TFicha type);
  void SetEnunciado(const std::string& text);
  void SetPlanteamiento(const std::string& text);
  void ShowFinalPlatenamiento(const std::string& text);
  void ShowFichaIdForDebug(const std::string& id);
  // Returns the text last passed to SetEnunciado, even if the text widget is missing.
  const std::string& enunciadoText() const { return enunciado_; }
  const std::string& planteamientoText() const { return planteamiento_; }

  void SetClipForPrimaryNarration(AudioClipRef clip);
  void SetClipForSecondaryNarration(AudioClipRef clip);
  bool HasPrimaryClip() const { return primaryClip_ != nullptr; }
  bool HasSecondaryClip() const { return secondaryClip_ != nullptr; }
  void PlayPrimaryNarration();
  void PlaySecondaryNarration();
  // PLAYED means there is nothing left to wait for, not that the sound was heard to its end: a
  // stopped narration, or one whose clip was not loaded, also reads as played.
  bool IsPrimaryNarrationPlayed() const { return primaryNarrationPlayStatus == AudioStatus::PLAYED; }
  bool IsSecondaryNarrationPlayed() const { return secondaryNarrationPlayStatus == AudioStatus::PLAYED; }
  void StopNarrations();

  void ShowCheckButtonWithDelay(float delay);
  void HideCheckButtonWithDelay(float delay);
  void BlockCheckButton();
  void UnblockCheckButton();
  void ClickBtnCheck();
  void ClickBtnNarration();

  // The input methods here only forward the id or key to subscribers; they hold no card logic and
  // do not look at typeFicha.
  void OnBtnAnswerClicked(const std::string& id) { eventOnBtnAnswerClicked.Invoke(id); }
  void OnBtnkeypadClicked(int key) { eventOnBtnKeypadClicked.Invoke(key); }
  void OnSelectionItemWithImageClicked(const std::string& id) {
    eventOnSelectionItemWithImageClicked.Invoke(id);
  }
  void OnSelectionItemWithButtonClicked(const std::string& id) {
    eventOnSelectionItemWithButtonClicked.Invoke(id);
  }

  // The keypad (test cards).
  void ShowNumericKeypad();
  void HideKeypad();
  void ShowKeypadBackButton();
  void HideKeypadBackButton();
  void ShowBtnZeroTripleSize();
  void BlockKeypad();
  void UnblockKeypad();

  std::string KindName() const override { return "FichaViewController"; }

 private:
  engine::Task PrimaryNarrationTask();
  engine::Task SecondaryNarrationTask();
  std::string enunciado_;
  std::string planteamiento_;
  // Kept beside the audio source so that the tasks can tell a missing clip from one that is not
  // loaded yet.
  AudioClipRef primaryClip_;
  AudioClipRef secondaryClip_;
  // Holding the handle lets a restart or StopNarrations end the earlier run, which leaves at most
  // one run per narration.
  engine::TaskHandle primaryTask_;
  engine::TaskHandle secondaryTask_;
};

}  // namespace Tavol_Visores
