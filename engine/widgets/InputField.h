#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/input/PointerEvents.h"
#include "engine/widgets/Text.h"

namespace engine {

enum class InputContentType {
  Standard,       // anything
  IntegerNumber,  // digits, one leading minus
  EmailAddress,   // letters, digits and the characters allowed in an address
  Password,       // anything, shown masked
  Pin,            // digits only, shown masked
};

// An editable one-line text. The event system focuses it on a tap (BeginEdit), feeds typed text
// (Insert, Backspace) and ends the edit on Enter or a tap elsewhere (EndEdit). The text component shows
// the text (masked with maskCharacter per character for passwords and pins); the placeholder shows while the
// text is empty. Text longer than characterLimit (counted in UTF-8 characters, 0 = no limit) is cut;
// characters the content type does not accept are dropped.
//
// While it is being edited the field shows a focus outline around itself and a caret at the insertion
// point, which blinks on the world's clock (shown for caretBlinkSeconds, hidden as long, shown again at
// once after every edit or move). Typing goes in at the caret and Backspace deletes before it; the arrow
// keys, Home and End move it, and a tap puts it between the letters nearest the finger. The caret and the
// outline are objects of their own, made on waking unless the builder gave them.
class InputField : public Behaviour, public IPointerDownHandler {
 public:
  WeakRef<Text> textComponent;
  WeakRef<Text> placeholder;
  InputContentType contentType = InputContentType::Standard;
  std::size_t characterLimit = 0;
  // What stands for each character of a password or pin (UTF-8, one character such as a dot).
  std::string maskCharacter = "*";
  // The caret (a thin bar inside the text's parent) and the focus outline (around the field), shown only
  // while editing; made on waking when not set.
  WeakRef<GameObject> caret;
  WeakRef<GameObject> focusOutline;
  Color focusColor{0.22f, 0.50f, 0.95f, 1.0f};
  float caretWidth = 3;
  float outlineWidth = 4;
  float caretBlinkSeconds = 0.5f;

  // Raised on every change of the text while editing (also by SetText).
  Event<const std::string&> onValueChanged;
  // Raised with the text when an edit ends.
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (filtered and cut like typed text) and raises onValueChanged when it changes.
  void SetText(std::string text);
  // As SetText, without raising onValueChanged.
  void SetTextWithoutNotify(std::string text);

  bool interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }
  // Its own flag and those of the canvas groups above it.
  bool IsInteractable() const;
  bool isFocused() const { return focused_; }

  void BeginEdit();
  // Inserts at the caret.
  void Insert(const std::string& utf8);
  // Deletes the character before the caret (a whole UTF-8 sequence).
  void Backspace();
  void EndEdit();

  // The insertion point, in characters from the start (0 .. the text's length).
  std::size_t caretIndex() const { return caretIndex_; }
  void SetCaretIndex(std::size_t index);
  // Moves the caret by characters (negative: to the left), within the text.
  void MoveCaret(int characters);
  // The caret's x from the left edge of the text component's box, in canvas units.
  float CaretX() const;
  // Whether the caret is on show now (editing, in the shown half of its blink).
  bool caretShown() const;

  void OnPointerDown(PointerEventData& data) override;

  // What the text component shows for the current text.
  std::string DisplayText() const;

  std::string KindName() const override { return "InputField"; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  std::string Filter(const std::string& utf8, const std::string& before) const;
  void Apply(std::string text, bool notify);
  void RefreshView();
  void MakeDecorations();
  void RestartBlink();
  void RefreshCaret();

  std::string text_;
  bool interactable_ = true;
  bool focused_ = false;
  std::size_t caretIndex_ = 0;
  double blinkStart_ = 0;
};

// The number of UTF-8 characters (code points) in a text.
std::size_t Utf8Length(const std::string& text);

}  // namespace engine
