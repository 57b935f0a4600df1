#pragma once

namespace Tavol_Visores {

// What a key of the numeric keypad stands for.
enum class TKeypadItem {
  Key0 = 0,
  Key1,
  Key2,
  Key3,
  Key4,
  Key5,
  Key6,
  Key7,
  Key8,
  Key9,
  KeyComa = 10,
  KeyUndo = 11,
  KeyDelete = 12
};

// The state of the result box.
enum class TStatusContainerResultado { NORMAL = 0, SOLVED = 1, ERROR = 2, SHOWING_SOLUTION = 3 };

}  // namespace Tavol_Visores
