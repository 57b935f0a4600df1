/*
 * Gives a keypad key its meaning through one enum value, from which the digit and the tests for
 * comma, undo and delete are derived.
 */
#pragma once

#include "app/viewer/test/TKeypadItem.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// One key of the numeric keypad.
class BtnKeypadController : public engine::Behaviour {
 public:
  TKeypadItem value = TKeypadItem::Key0;

  // The enum's number is taken as the digit itself, so the digit keys must keep the values 0 to 9
  // in TKeypadItem: a value of 7 is a digit, a value of 10 is not.
  int GetValueAsInt() const { return static_cast<int>(value); }
  bool IsNumericKey() const { return GetValueAsInt() <= 9; }
  bool isKeyComa() const { return value == TKeypadItem::KeyComa; }
  bool isKeyUndo() const { return value == TKeypadItem::KeyUndo; }
  bool isKeyDelete() const { return value == TKeypadItem::KeyDelete; }
  void Block();
  void Unblock();
  void Show() { gameObject().SetActive(true); }
  void Hide() { gameObject().SetActive(false); }
  bool blocked() const { return blocked_; }
  std::string KindName() const override { return "BtnKeypadController"; }

 private:
  bool blocked_ = false;
};

}  // namespace Tavol_Visores
