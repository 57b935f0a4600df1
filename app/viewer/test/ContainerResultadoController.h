/*
 * Declares a box whose state is a text, an answer id and a status. Whoever sets up the card fills
 * IdAnswer; the answer then arrives through SetAnswer or the text methods, and IsReadyToValidate
 * and IsCorrect are asked afterwards. Reset empties the answer but leaves IdAnswer in place.
 */
#pragma once

#include <string>
#include <vector>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/framework/CustomizableFontSize.h"
#include "app/viewer/test/TKeypadItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace Tavol_Visores {

// The result box of a test card: the answer given so far, coloured by its state.
class ContainerResultadoController : public engine::Behaviour {
 public:
  std::string IdCurrentAnswer;
  // The expected value: compared with IdCurrentAnswer, or with the visible text when IsCorrect is
  // told to use it, so for typed answers it must be spelled exactly like the text.
  std::string IdAnswer;
  // Channels run from 0 to 1, hence the division: 222 / 255 is about 0.87.
  engine::Color colorNormal{222 / 255.f, 242 / 255.f, 242 / 255.f, 1};
  engine::Color colorError{252 / 255.f, 156 / 255.f, 140 / 255.f, 1};
  engine::Color colorSolution{0, 1, 0, 1};
  engine::Color colorNormalCursor{125 / 255.f, 222 / 255.f, 235 / 255.f, 1};
  engine::Color colorErrorCursor{232 / 255.f, 76 / 255.f, 69 / 255.f, 1};
  std::vector<CustomizableFontSize> fontSizesAvailable;
  ObjectRef cursor;
  ObjectRef txtAnswer;
  ObjectRef imgBackground;
  ObjectRef imgCursor;
  engine::Event<engine::GameObject*> eventOnContainerResultadoTouched;
  bool Blocked = false;
  float Scale = 1;
  int OrderPredictivo = 0;

  TStatusContainerResultado Status() const { return status_; }
  void SetStatus(TStatusContainerResultado status);
  void SetAnswer(const std::string& textToShow, const std::string& idAnswer);
  // Replaces the text (the keypad holds one digit at a time) and grows it in.
  void SetText(const std::string& text);
  void SetFontSize(FontSizesForFichas size);
  void AddTextToShow(const std::string& textToShow);
  void DeleteLastCharacter();
  const std::string& GetContainerText() const { return text_; }
  void Reset();
  void Select();
  void UnSelect();
  bool IsCorrect(bool useTextToCheckSuccess) const;
  bool IsEmpty() const { return text_.empty(); }
  void Click();
  // A rejected answer has to be changed first: "7" in ERROR is not ready, but SetAnswer with "8"
  // returns the status to NORMAL and makes it so.
  bool IsReadyToValidate() const { return !IsEmpty() && status_ != TStatusContainerResultado::ERROR; }
  engine::Color backgroundColor() const { return background_; }
  int fontSize() const { return fontSize_; }
  std::string KindName() const override { return "ContainerResultadoController"; }

 protected:
  void Awake() override;

 private:
  void ShowText(bool grow);
  std::string text_;
  TStatusContainerResultado status_ = TStatusContainerResultado::NORMAL;
  // Must stay declared after colorNormal, because members are initialised in order of declaration
  // and this one copies it.
  engine::Color background_ = colorNormal;
  int fontSize_ = 0;
  // Kept so that the next text can stop the growth of the one before.
  engine::TaskHandle grow_;
};

}  // namespace Tavol_Visores
