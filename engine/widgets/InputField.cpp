/*
 * Holds the text of a one-line field and keeps its view in step. New text from SetText or Insert
 * passes through Filter, and every change then goes through Apply, which stores it, refreshes the
 * view and only then notifies. Insert and Backspace work at the end of the text and need an edit
 * begun by BeginEdit; EndEdit closes it and reports the text.
 */
#include "engine/widgets/InputField.h"

#include <cctype>
#include <string_view>

#include "engine/widgets/CanvasGroup.h"

namespace engine {
namespace {

// Splits UTF-8 text into its characters (a malformed lead byte counts as one character).
std::vector<std::string_view> Characters(std::string_view text) {
  // The pieces are views into the argument, so its text must outlive them unchanged.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    // A sequence cut off at the end of the text is kept as one shorter character.
    if (i + len > text.size()) len = text.size() - i;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

bool IsDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

bool IsEmailCharacter(std::string_view c) {
  if (c.size() != 1) return false;
  // The classification function needs a value in the unsigned char range, which a plain char may
  // not give.
  const auto ch = static_cast<unsigned char>(c[0]);
  if (std::isalnum(ch) != 0) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~.@").find(static_cast<char>(ch)) != std::string_view::npos;
}

}  // namespace

std::size_t Utf8Length(const std::string& text) { return Characters(text).size(); }

void InputField::Awake() { RefreshView(); }

void InputField::OnDisable() {
  // Disabling the field mid-edit still raises onEndEdit.
  if (focused_) EndEdit();
}

bool InputField::IsInteractable() const { return interactable_ && EffectiveInteractable(gameObject()); }

std::string InputField::Filter(const std::string& utf8, const std::string& before) const {
  std::string out;
  // Existing text counts towards the limit: with a limit of 5 and "abc" present, typing "defg"
  // adds only "de".
  std::size_t count = Utf8Length(before);
  bool hasMinus = !before.empty() && before[0] == '-';
  for (std::string_view c : Characters(utf8)) {
    if (characterLimit > 0 && count >= characterLimit) break;
    if (c == "\n" || c == "\r") continue;  // one line
    bool accept = true;
    switch (contentType) {
      case InputContentType::Standard:
      case InputContentType::Password:
        break;
      case InputContentType::IntegerNumber:
        // A minus is taken only as the very first character kept, so "-1-2" becomes "-12".
        accept = IsDigit(c) || (c == "-" && before.empty() && out.empty() && !hasMinus);
        if (c == "-" && accept) hasMinus = true;
        break;
      case InputContentType::Pin:
        accept = IsDigit(c);
        break;
      case InputContentType::EmailAddress:
        accept = IsEmailCharacter(c);
        break;
    }
    if (!accept) continue;
    out.append(c);
    ++count;
  }
  return out;
}

void InputField::Apply(std::string text, bool notify) {
  if (text == text_) {
    // Unchanged text raises no event, but the view is still brought up to date.
    RefreshView();
    return;
  }
  text_ = std::move(text);
  RefreshView();
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string text) { Apply(Filter(text, {}), true); }

void InputField::SetTextWithoutNotify(std::string text) { Apply(Filter(text, {}), false); }

void InputField::BeginEdit() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
}

void InputField::Insert(const std::string& utf8) {
  // Checked again on each input, since a canvas group may have been disabled for interaction after
  // the edit began.
  if (!focused_ || !IsInteractable()) return;
  const std::string added = Filter(utf8, text_);
  if (added.empty()) return;
  Apply(text_ + added, true);
}

void InputField::Backspace() {
  if (!focused_ || !IsInteractable() || text_.empty()) return;
  const std::vector<std::string_view> chars = Characters(text_);
  // Removes as many bytes as the last character has: "né" is 3 bytes and is cut to 1. The
  // shortened copy is complete before Apply replaces the text the views point into.
  Apply(text_.substr(0, text_.size() - chars.back().size()), true);
}

void InputField::EndEdit() {
  if (!focused_) return;
  // Cleared before the event, so a listener that calls EndEdit again returns at once.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

std::string InputField::DisplayText() const {
  if (contentType != InputContentType::Password && contentType != InputContentType::Pin) return text_;
  std::string shown;
  for (std::size_t i = Utf8Length(text_); i > 0; --i) shown += maskCharacter;
  return shown;
}

void InputField::RefreshView() {
  if (Text* shown = textComponent.get()) shown->SetText(DisplayText());
  if (Text* hint = placeholder.get()) hint->gameObject().SetActive(text_.empty());
}

}  // namespace engine
