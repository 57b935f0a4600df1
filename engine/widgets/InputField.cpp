/*
 * Edits one line of UTF-8 text with a caret counted in characters, not bytes. New text goes
 * through Filter and then Apply, which stores it, refreshes the view and raises onValueChanged;
 * the callers set the caret after that, so handlers run before it reaches its final place. Insert,
 * Backspace, MoveCaret and OnPointerDown do nothing until BeginEdit has set the focus. The blink
 * is worked out from the world's clock and applied on each Update.
 */
#include "engine/widgets/InputField.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/core/World.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/TextMeasure.h"
#include "engine/widgets/UiSpace.h"

namespace engine {
namespace {

// Splits UTF-8 text into its characters (a malformed lead byte counts as one character).
std::vector<std::string_view> Characters(std::string_view text) {
  // The pieces are views into the argument and together give back all its bytes, so their sizes
  // add up to byte offsets. A stray continuation byte counts as one character.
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
    // A sequence cut off by the end of the text counts as one shorter character: a lone 0xE2 as
    // the last byte gives a length of 1, not 3.
    if (i + len > text.size()) len = text.size() - i;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

// The byte offset of the first `characters` characters of the text.
std::size_t ByteOffset(std::string_view text, std::size_t characters) {
  // For "é1" one character gives 2 bytes; a count past the end gives the text's full size.
  std::size_t offset = 0;
  for (std::string_view c : Characters(text)) {
    if (characters == 0) break;
    offset += c.size();
    --characters;
  }
  return offset;
}

// A thin bar of colour, taking no touches.
GameObject& Bar(GameObject& parent, const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                Vector2 size, Color color) {
  GameObject& bar = parent.world().CreateObject(name, &parent);
  RectTransform& r = bar.rect();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.pivot = pivot;
  r.anchoredPosition = {0, 0};
  r.sizeDelta = size;
  auto& image = bar.AddComponent<Image>();
  image.color = color;
  image.raycastTarget = false;
  return bar;
}

bool IsDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

bool IsEmailCharacter(std::string_view c) {
  // Multi-byte characters are refused first. The single byte left goes to isalnum as unsigned,
  // because a negative value is undefined there.
  if (c.size() != 1) return false;
  const auto ch = static_cast<unsigned char>(c[0]);
  if (std::isalnum(ch) != 0) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~.@").find(static_cast<char>(ch)) != std::string_view::npos;
}

}  // namespace

std::size_t Utf8Length(const std::string& text) { return Characters(text).size(); }

void InputField::Awake() {
  MakeDecorations();
  RefreshView();
}

void InputField::MakeDecorations() {
  GameObject& self = gameObject();
  if (!focusOutline) {
    GameObject& outline = self.world().CreateObject("FocusOutline", &self);
    outline.rect().Stretch();
    // Width and colour are read only while the bars are made, so later changes to outlineWidth or
    // focusColor do not reach them. Each bar spans its edge through the anchors, and its pivot on
    // that edge keeps the thickness inside the field.
    const float w = outlineWidth;
    Bar(outline, "Top", {0, 1}, {1, 1}, {0.5f, 1}, {0, w}, focusColor);
    Bar(outline, "Bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, w}, focusColor);
    Bar(outline, "Left", {0, 0}, {0, 1}, {0, 0.5f}, {w, 0}, focusColor);
    Bar(outline, "Right", {1, 0}, {1, 1}, {1, 0.5f}, {w, 0}, focusColor);
    outline.SetOverlapsOthers(true);  // drawn over the field's own edge on purpose
    outline.SetActive(false);
    focusOutline = &outline;
  }
  if (!caret) {
    Text* shown = textComponent.get();
    // With a text component the caret becomes a child of that object, so its x counts from the
    // left edge of the same box CaretX measures in.
    GameObject& host = shown != nullptr ? shown->gameObject() : self;
    const Color ink = shown != nullptr ? shown->color : Color{0.1f, 0.1f, 0.1f, 1};
    const float height = shown != nullptr ? shown->fontSize() * 1.15f : 30.0f;
    GameObject& bar = Bar(host, "Caret", {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {caretWidth, height}, ink);
    bar.SetOverlapsOthers(true);  // between the letters
    bar.SetActive(false);
    caret = &bar;
  }
}

void InputField::OnDisable() {
  // A field disabled in mid-edit still gives up its focus and raises onEndEdit.
  if (focused_) EndEdit();
}

void InputField::Update() { RefreshCaret(); }

void InputField::RestartBlink() { blinkStart_ = world().clock().time(); }

bool InputField::caretShown() const {
  if (!focused_) return false;
  // The floor keeps the divisor of fmod above zero. With 0.5 seconds, 1.2 since the restart leaves
  // 0.2 and the caret shows; 0.7 falls in the hidden half.
  const double period = std::max(0.01, static_cast<double>(caretBlinkSeconds));
  const double since = std::max(0.0, world().clock().time() - blinkStart_);
  return std::fmod(since, 2 * period) < period;
}

float InputField::CaretX() const {
  const Text* shown = textComponent.get();
  if (shown == nullptr) return 0;
  const std::string display = DisplayText();
  if (const TextMeasure* measure = world().services().Find<TextMeasure>();
      measure != nullptr && measure->caretX) {
    return measure->caretX(*shown, display, caretIndex_);
  }
  // No renderer to ask (tests without a window): letters about half as wide as they are high.
  return shown->fontSize() * 0.5f * static_cast<float>(caretIndex_);
}

void InputField::RefreshCaret() {
  GameObject* bar = caret.get();
  if (bar == nullptr) return;
  const bool show = caretShown();
  if (show) {
    const Text* shown = textComponent.get();
    const float boxWidth = shown != nullptr ? RectSizeOf(shown->gameObject()).x : 0;
    // Text wider than its box would carry the caret outside, so it stops at the right edge.
    const float x = std::clamp(CaretX(), 0.0f, std::max(0.0f, boxWidth));
    if (bar->rect().anchoredPosition.x != x) bar->rect().anchoredPosition = {x, 0};
  }
  if (bar->activeSelf() != show) bar->SetActive(show);
}

void InputField::SetCaretIndex(std::size_t index) {
  caretIndex_ = std::min(index, Utf8Length(text_));
  RestartBlink();
  RefreshCaret();
}

void InputField::MoveCaret(int characters) {
  if (!focused_) return;
  // Signed arithmetic keeps a move past the start from wrapping: caret 1 moved by -3 gives -2,
  // then 0. SetCaretIndex caps the other end.
  const long long target = static_cast<long long>(caretIndex_) + characters;
  SetCaretIndex(static_cast<std::size_t>(std::max(0LL, target)));
}

void InputField::OnPointerDown(PointerEventData& data) {
  // The event system has focused the field before the press reaches it.
  const Text* shown = textComponent.get();
  if (!focused_ || shown == nullptr) return;
  const GameObject& host = shown->gameObject();
  // The tap in the text box's own space, from its left edge.
  const float x = CanvasToLocalPosition(host, data.position).x + RectSizeOf(host).x * host.rect().pivot.x;
  const std::size_t length = Utf8Length(text_);
  std::size_t best = length;
  float bestDistance = std::numeric_limits<float>::max();
  // CaretX reads caretIndex_, so each position is tried by setting it for a moment, and the old
  // value is put back before SetCaretIndex. On a tie the earlier position wins.
  const std::size_t keep = caretIndex_;
  for (std::size_t i = 0; i <= length; ++i) {
    caretIndex_ = i;
    const float distance = std::abs(CaretX() - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  caretIndex_ = keep;
  SetCaretIndex(best);
}

bool InputField::IsInteractable() const { return interactable_ && EffectiveInteractable(gameObject()); }

std::string InputField::Filter(const std::string& utf8, const std::string& before) const {
  std::string out;
  // What is already there counts against the limit: with a limit of 5 and four characters present,
  // "abc" adds only "a". Refused characters use up none of it.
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
        // In an empty field "-1-2" becomes "-12", since the second minus no longer comes first.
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
  // Equal text raises no event, but the view is still brought up to date.
  if (text == text_) {
    RefreshView();
    return;
  }
  text_ = std::move(text);
  // The new text may be shorter, so the caret is pulled back inside it before handlers run.
  caretIndex_ = std::min(caretIndex_, Utf8Length(text_));
  RefreshView();
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string text) {
  // The empty second argument makes this a replacement: the limit counts from zero and a leading
  // minus is allowed.
  Apply(Filter(text, {}), true);
  SetCaretIndex(Utf8Length(text_));
}

void InputField::SetTextWithoutNotify(std::string text) {
  Apply(Filter(text, {}), false);
  SetCaretIndex(Utf8Length(text_));
}

void InputField::BeginEdit() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  if (GameObject* outline = focusOutline.get()) outline->SetActive(true);
  SetCaretIndex(Utf8Length(text_));
}

void InputField::Insert(const std::string& utf8) {
  // Checked again on each edit, because a canvas group above may have turned interaction off since
  // BeginEdit.
  if (!focused_ || !IsInteractable()) return;
  const std::size_t at = ByteOffset(text_, caretIndex_);
  const std::string before = text_.substr(0, at);
  // The filter counts the whole text against the limit and sees what comes before for a leading minus.
  std::string added = Filter(utf8, text_);
  if (contentType == InputContentType::IntegerNumber && at > 0) std::erase(added, '-');
  if (added.empty()) return;
  const std::size_t addedCharacters = Utf8Length(added);
  Apply(before + added + text_.substr(at), true);
  // The text only grew, so Apply's cap left the caret alone: at 2, adding "xy" moves it to 4.
  SetCaretIndex(caretIndex_ + addedCharacters);
}

void InputField::Backspace() {
  if (!focused_ || !IsInteractable() || text_.empty() || caretIndex_ == 0) return;
  const std::size_t end = ByteOffset(text_, caretIndex_);
  const std::size_t start = ByteOffset(text_, caretIndex_ - 1);
  // Taken before Apply, which may itself pull the caret back: from the end of five characters it
  // becomes 4, and subtracting afterwards would give 3.
  const std::size_t index = caretIndex_ - 1;
  Apply(text_.substr(0, start) + text_.substr(end), true);
  SetCaretIndex(index);
}

void InputField::EndEdit() {
  if (!focused_) return;
  // Cleared first, so that RefreshCaret hides the caret and an EndEdit called from a handler
  // returns at once.
  focused_ = false;
  if (GameObject* outline = focusOutline.get()) outline->SetActive(false);
  RefreshCaret();
  onEndEdit.Invoke(text_);
}

std::string InputField::DisplayText() const {
  if (contentType != InputContentType::Password && contentType != InputContentType::Pin) return text_;
  std::string shown;
  // As long as maskCharacter is a single character, caretIndex_ marks the same place in the masked
  // text as in text_.
  for (std::size_t i = Utf8Length(text_); i > 0; --i) shown += maskCharacter;
  return shown;
}

void InputField::RefreshView() {
  if (Text* shown = textComponent.get()) shown->SetText(DisplayText());
  if (Text* hint = placeholder.get()) hint->gameObject().SetActive(text_.empty());
}

}  // namespace engine
