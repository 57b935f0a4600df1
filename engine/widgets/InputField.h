#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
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
class InputField : public Behaviour {
 public:
  WeakRef<Text> textComponent;
  WeakRef<Text> placeholder;
  InputContentType contentType = InputContentType::Standard;
  std::size_t characterLimit = 0;
  // What stands for each character of a password or pin (UTF-8, one character such as a dot).
  std::string maskCharacter = "*";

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
  void Insert(const std::string& utf8);
  // Deletes the last character (a whole UTF-8 sequence).
  void Backspace();
  void EndEdit();

  // What the text component shows for the current text.
  std::string DisplayText() const;

  std::string KindName() const override { return "InputField"; }

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  std::string Filter(const std::string& utf8, const std::string& before) const;
  void Apply(std::string text, bool notify);
  void RefreshView();

  std::string text_;
  bool interactable_ = true;
  bool focused_ = false;
};

// The number of UTF-8 characters (code points) in a text.
std::size_t Utf8Length(const std::string& text);

}  // namespace engine
