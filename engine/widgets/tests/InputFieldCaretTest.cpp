#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>

#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"

namespace {

using engine::GameObject;
using engine::InputField;

// A field 400 x 60 at (100, 100) of the canvas, its text 20 high filling it; without a renderer the field
// puts each letter 10 wide, so the caret after n letters is at x = 10 n in the text's box.
struct EditedField {
  engine::World world;
  engine::EventSystem& events = world.services().Emplace<engine::EventSystem>(world);
  GameObject& object = world.CreateObject("field");
  engine::Text& shown = world.CreateObject("Text", &object).AddComponent<engine::Text>();
  InputField& field = object.AddComponent<InputField>();

  EditedField() {
    object.rect().anchorMin = object.rect().anchorMax = {0, 0};
    object.rect().pivot = {0, 0};
    object.rect().anchoredPosition = {100, 100};
    object.rect().sizeDelta = {400, 60};
    object.AddComponent<engine::Image>().raycastTarget = true;
    shown.gameObject().rect().Stretch();
    shown.SetFontSize(20);
    field.textComponent = &shown;
    world.Step();
  }
  void Key(SDL_Keycode key) {
    events.QueueKey(key);
    events.ProcessQueued();
  }
  void Type(const std::string& text) {
    events.QueueTextInput(text);
    events.ProcessQueued();
  }
  void TapAt(float canvasX) {
    events.QueuePointerDown(0, {canvasX, 130});
    events.QueuePointerUp(0, {canvasX, 130});
    events.ProcessQueued();
  }
  bool CaretOn() { return field.caret.get() != nullptr && field.caret.get()->activeInHierarchy(); }
  bool OutlineOn() {
    return field.focusOutline.get() != nullptr && field.focusOutline.get()->activeInHierarchy();
  }
};

TEST(InputFieldCaret, TheCaretMovesWithArrowsAndTapsAndTypingGoesInThere) {
  EditedField f;
  EXPECT_FALSE(f.OutlineOn());
  EXPECT_FALSE(f.CaretOn());
  f.TapAt(450);  // past the end of an empty text
  ASSERT_TRUE(f.field.isFocused());
  EXPECT_TRUE(f.OutlineOn());
  f.Type("canción");
  EXPECT_EQ(f.field.caretIndex(), 7u);
  struct Step {
    SDL_Keycode key;  // 0: type the text instead
    const char* typed;
    const char* text;
    std::size_t caret;
  };
  const Step steps[] = {
      {SDLK_LEFT, "", "canción", 6},
      {SDLK_LEFT, "", "canción", 5},
      {0, "-", "canci-ón", 6},
      {SDLK_HOME, "", "canci-ón", 0},
      {SDLK_LEFT, "", "canci-ón", 0},  // no further than the start
      {0, "¡", "¡canci-ón", 1},
      {SDLK_BACKSPACE, "", "canci-ón", 0},
      {SDLK_BACKSPACE, "", "canci-ón", 0},  // nothing before the caret
      {SDLK_END, "", "canci-ón", 8},
      {SDLK_RIGHT, "", "canci-ón", 8},  // no further than the end
  };
  for (const Step& s : steps) {
    if (s.key == 0) {
      f.Type(s.typed);
    } else {
      f.Key(s.key);
    }
    EXPECT_EQ(f.field.text(), s.text) << s.typed << " " << s.key;
    EXPECT_EQ(f.field.caretIndex(), s.caret) << s.typed << " " << s.key;
  }
  f.Key(SDLK_LEFT);  // between "ó" and "n"
  f.Key(SDLK_BACKSPACE);
  EXPECT_EQ(f.field.text(), "canci-n");  // the whole "ó" went, not a byte of it
  EXPECT_EQ(f.field.caretIndex(), 6u);
  // A tap puts the caret between the nearest letters: 10 a letter from the text's left edge at x 100.
  f.TapAt(100 + 10 * 3 + 4);
  EXPECT_EQ(f.field.caretIndex(), 3u);
  f.TapAt(100 + 10 * 3 + 6);
  EXPECT_EQ(f.field.caretIndex(), 4u);
  f.TapAt(102);  // at the very left edge
  EXPECT_EQ(f.field.caretIndex(), 0u);
  EXPECT_FLOAT_EQ(f.field.caret.get()->rect().anchoredPosition.x, 0);
  f.TapAt(480);
  EXPECT_EQ(f.field.caretIndex(), 7u);
  f.Key(SDLK_RETURN);
  EXPECT_FALSE(f.OutlineOn());
  EXPECT_FALSE(f.CaretOn());
}

TEST(InputFieldCaret, TheCaretBlinksOnTheWorldsClockAndShowsAtOnceAfterAnEdit) {
  EditedField f;
  f.TapAt(450);
  f.Type("ab");
  f.world.Step();
  EXPECT_TRUE(f.CaretOn());
  EXPECT_FLOAT_EQ(f.field.caret.get()->rect().anchoredPosition.x, 20);
  f.world.RunFor(0.45);
  EXPECT_TRUE(f.CaretOn());  // still in its shown half second
  f.world.RunFor(0.1);
  EXPECT_FALSE(f.CaretOn());
  f.world.RunFor(0.4);
  EXPECT_FALSE(f.CaretOn());
  f.world.RunFor(0.1);
  EXPECT_TRUE(f.CaretOn());  // a second after: shown again
  f.world.RunFor(0.55);
  EXPECT_FALSE(f.CaretOn());
  f.Key(SDLK_LEFT);  // a move shows it at once, from the start of its blink
  EXPECT_TRUE(f.CaretOn());
  EXPECT_FLOAT_EQ(f.field.caret.get()->rect().anchoredPosition.x, 10);
}

}  // namespace
