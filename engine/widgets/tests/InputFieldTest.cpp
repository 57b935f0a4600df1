/*
 * Types into an InputField through its methods and checks the stored text, the displayed text, the
 * placeholder and the events. Insert needs a focused field, so BeginEdit comes before typing. Text
 * is counted in UTF-8 characters, not bytes, for limits, masks and deletion. Field wires up the
 * widgets and collects both events in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/InputField.h"

namespace {

using engine::GameObject;
using engine::InputContentType;
using engine::InputField;
using engine::World;

struct Field {
  // First, so they outlive the world: its teardown ends a pending edit.
  std::vector<std::string> changes;
  std::vector<std::string> ends;
  World world;
  GameObject& object = world.CreateObject("field");
  engine::Text& shown = world.CreateObject("Text", &object).AddComponent<engine::Text>();
  engine::Text& hint = world.CreateObject("Placeholder", &object).AddComponent<engine::Text>();
  // Declared last because Make uses the object and both texts, which must be initialized by then.
  InputField& field = Make();

  InputField& Make() {
    auto& f = object.AddComponent<InputField>();
    f.textComponent = &shown;
    f.placeholder = &hint;
    // The listeners capture this, so a Field must stay at the address where it was built.
    f.onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
    f.onEndEdit.AddListener([this](const std::string& t) { ends.push_back(t); });
    return f;
  }
};

// The field's own text and the shown text are checked separately, since passwords and pins keep
// the typed characters but display masks.
TEST(InputField, TypingFiltersByContentTypeAndCutsAtTheLimitInCharacters) {
  struct Case {
    InputContentType type;
    std::size_t limit;
    std::string typed;
    std::string text;
    std::string shown;
  };
  // A limit of 0 means none. The limit counts accepted characters: "1a2345" with a limit of 3
  // gives 123, where cutting before filtering would leave 12. Likewise "niñe" is 4 characters but
  // 5 bytes. The e-mail type drops the space and the accented letter, and the integer type takes a
  // minus only at the front.
  const Case cases[] = {
      {InputContentType::Standard, 0, "Ñandú ok", "Ñandú ok", "Ñandú ok"},
      {InputContentType::Standard, 4, "niñez", "niñe", "niñe"},  // ñ is one character
      {InputContentType::Password, 0, "clave€1", "clave€1", "*******"},
      {InputContentType::EmailAddress, 0, "ana pérez@mail.es", "anaprez@mail.es", "anaprez@mail.es"},
      {InputContentType::IntegerNumber, 0, "-12a-3", "-123", "-123"},
      {InputContentType::Pin, 3, "1a2345", "123", "***"},
      {InputContentType::Standard, 0, "dos\nlineas", "doslineas", "doslineas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new field per case, so no text or limit carries over.
    Field f;
    f.field.contentType = c.type;
    f.field.characterLimit = c.limit;
    f.field.BeginEdit();
    f.field.Insert(c.typed);
    EXPECT_EQ(f.field.text(), c.text);
    EXPECT_EQ(f.shown.text(), c.shown);
    EXPECT_FALSE(f.hint.gameObject().activeSelf());
  }
}

TEST(InputField, APasswordShowsOneMaskPerCharacterAlsoWhenTheMaskIsMultiByte) {
  Field f;
  f.field.contentType = InputContentType::Password;
  f.field.maskCharacter = "\u2022";
  f.field.BeginEdit();
  // Three characters in 6 bytes; each mask is itself 3 bytes long, so a count by bytes would show
  // on either side.
  f.field.Insert("ñu€");
  EXPECT_EQ(f.field.text(), "ñu€");
  EXPECT_EQ(f.shown.text(), "\u2022\u2022\u2022");
}

TEST(InputField, RaisesChangesWhileEditingAndTheTextWhenTheEditEnds) {
  Field f;
  EXPECT_TRUE(f.hint.gameObject().activeSelf());
  f.field.Insert("x");  // not focused: ignored
  EXPECT_EQ(f.field.text(), "");
  f.field.BeginEdit();
  EXPECT_TRUE(f.field.isFocused());
  f.field.Insert("so");
  f.field.Insert("l");
  f.field.Backspace();
  f.field.Insert("ñ");
  // Removes both bytes of the ñ as one character, which leaves "so" and not a broken sequence.
  f.field.Backspace();
  f.field.EndEdit();
  f.field.EndEdit();  // once only
  // Each accepted insertion or deletion raises one change with the whole text. The "x" typed
  // without focus left no entry.
  EXPECT_EQ(f.changes, (std::vector<std::string>{"so", "sol", "so", "soñ", "so"}));
  EXPECT_EQ(f.ends, (std::vector<std::string>{"so"}));
  EXPECT_FALSE(f.field.isFocused());

  f.field.SetText("");
  EXPECT_TRUE(f.hint.gameObject().activeSelf());
  f.field.SetTextWithoutNotify("abc");
  EXPECT_EQ(f.shown.text(), "abc");
  // Five changes from the edit plus the one from SetText(""); SetTextWithoutNotify updated the
  // display but added none.
  EXPECT_EQ(f.changes.size(), 6u);
}

TEST(InputField, NotInteractableFieldsTakeNoFocusNorText) {
  Field f;
  auto& group = f.object.AddComponent<engine::CanvasGroup>();
  // The group above and the field's own flag each block focus on their own, so they are tested one
  // at a time.
  group.interactable = false;
  f.field.BeginEdit();
  EXPECT_FALSE(f.field.isFocused());
  group.interactable = true;
  f.field.SetInteractable(false);
  f.field.BeginEdit();
  EXPECT_FALSE(f.field.isFocused());
  f.field.SetInteractable(true);
  f.field.BeginEdit();
  f.field.Insert("a");
  f.object.SetActive(false);  // losing the object ends the edit
  // Deactivation reports the text typed so far, just as EndEdit would.
  EXPECT_EQ(f.ends, (std::vector<std::string>{"a"}));
}

}  // namespace
