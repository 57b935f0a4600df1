#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/LayoutCheck.h"

namespace engine {
namespace {

using nlohmann::json;

// Builds one active object. The name is what follows the last slash; for a path without one, such
// as "S", rfind gives npos, npos + 1 wraps to 0 and the whole path is the name.
json Node(const std::string& path, json rect, json extra = json::object(), json children = json::array()) {
  json node = {{"name", path.substr(path.rfind('/') + 1)},
               {"path", path},
               {"activeInHierarchy", true},
               {"rect", std::move(rect)},
               {"children", std::move(children)}};
  // The extra fields go in last, so a test can replace a default as well as add to it.
  for (auto& [k, v] : extra.items()) node[k] = v;
  return node;
}

json Dump(json roots, json safe = json::array({0, 0, 1000, 600})) {
  // nlohmann reads a braced list as an object when its elements are pairs that start with a
  // string, and as an array otherwise, so {1000, 600} becomes an array here.
  return {{"window", {1000, 600}},
          {"safeArea", std::move(safe)},
          {"roots", std::move(roots)},
          {"persistent", json::array()}};
}

// A control whose own path is what a tap at its centre hits, so nothing covers it there.
json Control(const std::string& path, json rect) {
  return Node(path, std::move(rect), {{"interactive", true}, {"hitAtCentre", path}});
}

// A visible text whose letters take `drawn` (its box a little larger).
json Word(const std::string& path, json drawn) {
  // Adds 4 on each side: letters at {400, 270, 280, 56} get the box {396, 266, 288, 64}, so a Word
  // never leaves its own box.
  json box = {drawn[0].get<double>() - 4, drawn[1].get<double>() - 4, drawn[2].get<double>() + 8,
              drawn[3].get<double>() + 8};
  return Node(path, box, {{"visibleText", true}, {"text", "palabra"}, {"textRect", std::move(drawn)}});
}

// A picture on show over `drawn`.
json Picture(const std::string& path, json drawn) { return Node(path, drawn, {{"imageRect", drawn}}); }

TEST(LayoutCheck, CleanScreenHasNoFaults) {
  json label = Node("S/Ok/Label", {410, 310, 80, 30},
                    {{"visibleText", true}, {"text", "Sí"}, {"textRect", {430, 315, 40, 20}}});
  // The tap at the button's centre lands on its own label; a child taking the hit does not count
  // as covering its parent.
  json ok = Node("S/Ok", {400, 300, 100, 50}, {{"interactive", true}, {"hitAtCentre", "S/Ok/Label"}},
                 json::array({label}));
  json root = Node("S", {0, 0, 1000, 600}, {}, json::array({ok, Control("S/Back", {10, 10, 60, 60})}));
  EXPECT_TRUE(CheckLayout(Dump(json::array({root}))).empty())
      << DescribeLayoutFaults(CheckLayout(Dump(json::array({root}))));
}

// Each case: one object that breaks one rule, and the words the fault must carry.
TEST(LayoutCheck, NamesTheObjectAndTheBrokenRule) {
  // The path is the object the fault must be reported under, and words is a piece of text its
  // description must contain.
  struct Case {
    const char* name;
    json roots;
    json safe;
    const char* path;
    const char* words;
  };
  // The box ends at y = 140 and the letters at 110 + 33 = 143, so they stick out 3 pixels at the
  // bottom only.
  const json spill = Node("S/Title", {100, 100, 200, 40},
                          {{"visibleText", true}, {"text", "gjpqy"}, {"textRect", {120, 110, 60, 33}}});
  // The box spans x from 100 to 300 and the letters from 98 to 302, 2 pixels out on either side.
  const json cut =
      Node("S/Title", {100, 100, 200, 40},
           {{"visibleText", true}, {"text", "el sol brilla."}, {"textRect", {98, 105, 204, 30}}});
  // The numbers break one rule at a time. S/Next ends at 950 + 60 = 1010, past the window's 1000.
  // S/Back at x = 10 is on the screen but left of a safe area that starts at 44. S/A and S/B share
  // 50 x 30 pixels. S/Key, lies wholly under S/Key0, yet must be reported as an overlap and not a
  // second time as covered. S/Mascot runs from -60 to 60, so half of it is cut.
  const Case cases[] = {
      {"control past the right edge", json::array({Control("S/Next", {950, 10, 60, 60})}),
       json::array({0, 0, 1000, 600}), "S/Next", "leaves the screen"},
      {"control just inside the screen but in the notch", json::array({Control("S/Back", {10, 10, 60, 60})}),
       json::array({44, 0, 912, 600}), "S/Back", "safe area"},
      {"text tails below its box", json::array({spill}), json::array({0, 0, 1000, 600}), "S/Title",
       "leaves its box"},
      {"text wider than its box", json::array({cut}), json::array({0, 0, 1000, 600}), "S/Title",
       "leaves its box"},
      {"two buttons on top of each other",
       json::array({Control("S/A", {100, 100, 100, 50}), Control("S/B", {150, 120, 100, 50})}),
       json::array({0, 0, 1000, 600}), "S/A", "overlaps S/B"},
      {"two buttons on top of each other on one veil",
       json::array({Node("S/Veil", {0, 0, 1000, 600}, {{"overlaps", true}},
                         json::array({Control("S/Veil/Yes", {100, 100, 100, 50}),
                                      Control("S/Veil/No", {150, 120, 100, 50})}))}),
       json::array({0, 0, 1000, 600}), "S/Veil/Yes", "overlaps S/Veil/No"},
      {"a back button under a title plate (a tap on it lands on the plate)",
       json::array({Node("S/Back", {10, 10, 60, 60}, {{"interactive", true}, {"hitAtCentre", "S/Plate"}}),
                    Node("S/Plate", {0, 0, 400, 80})}),
       json::array({0, 0, 1000, 600}), "S/Back", "covered by S/Plate"},
      {"a key under a wider key (a tap on it lands on the wide one)",
       json::array({Node("S/Key,", {100, 100, 50, 50}, {{"interactive", true}, {"hitAtCentre", "S/Key0"}}),
                    Control("S/Key0", {50, 100, 160, 50})}),
       json::array({0, 0, 1000, 600}), "S/Key,", "overlaps S/Key0"},
      {"a word under a keypad key's number",
       json::array({Word("S/Keyword", {400, 270, 280, 56}), Word("S/Keypad/Key7/Text", {600, 310, 26, 44})}),
       json::array({0, 0, 1000, 600}), "S/Keyword", "lies over S/Keypad/Key7/Text"},
      {"a picture half past the left edge", json::array({Picture("S/Mascot", {-60, 100, 120, 120})}),
       json::array({0, 0, 1000, 600}), "S/Mascot", "cut by the screen's edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto faults = CheckLayout(Dump(c.roots, c.safe));
    // An overlapping pair must be reported once, under the object that comes first in the dump.
    // The assertion also ends the test before faults[0] is read from an empty list.
    ASSERT_EQ(faults.size(), 1u) << DescribeLayoutFaults(faults);
    EXPECT_EQ(faults[0].path, c.path);
    EXPECT_NE(faults[0].what.find(c.words), std::string::npos) << faults[0].what;
  }
}

TEST(LayoutCheck, AcceptsMarkedOverlapsNestingCoveredControlsTouchingTextsPicturesAndPixelRounding) {
  // A badge marked by its builder, on a button.
  json badge = Node("S/Badge", {180, 90, 30, 30},
                    {{"interactive", true}, {"hitAtCentre", "S/Badge"}, {"overlaps", true}});
  // A button inside a button (parent and child).
  json inner = Control("S/Outer/Inner", {310, 310, 40, 40});
  // The inner button lies wholly within the outer one, so they overlap; being parent and child
  // excuses them.
  json outer = Node("S/Outer", {300, 300, 200, 100}, {{"interactive", true}, {"hitAtCentre", "S/Outer"}},
                    json::array({inner}));
  // Buttons behind a full-screen veil that catches every tap (marked as meant to cover): out of play.
  json shade = Node("S/Panel/Shade", {0, 0, 1000, 600});
  // The mark sits on the panel while taps hit its child Shade, so a mark has to count for the
  // objects beneath it too.
  json panel = Node("S/Panel", {0, 0, 1000, 600}, {{"overlaps", true}}, json::array({shade}));
  json behind =
      Node("S/Behind", {600, 300, 100, 50}, {{"interactive", true}, {"hitAtCentre", "S/Panel/Shade"}});
  // Shares 80 x 40 pixels with S/Behind, but since taps on either are caught by the veil, the pair
  // gives no fault.
  json other =
      Node("S/Other", {620, 310, 100, 50}, {{"interactive", true}, {"hitAtCentre", "S/Panel/Shade"}});
  // Off by under a pixel: rounding.
  json edge = Control("S/Edge", {940.6f, 10, 60, 60});
  // A veil tapped anywhere, over the whole screen and so beyond the safe area too.
  json veil = Control("S/Veil", {0, 0, 1000, 600});
  // Without this mark the veil would break the safe area used below, which leaves out 44 pixels on
  // the left and right and 20 at the bottom.
  veil["overlaps"] = true;
  json inactive = Control("S/Hidden", {100, 100, 100, 50});
  // It has the very rectangle of S/A, so it would be an overlap if inactive objects were looked
  // at.
  inactive["activeInHierarchy"] = false;
  // Texts: a label inside a labelled box (one holds the other), boxes that touch without their letters
  // meeting, and a message on a marked veil over a screen's title.
  json caption = Word("S/Card/Caption", {410, 450, 100, 30});
  caption["children"] = json::array({Word("S/Card/Caption/Hint", {420, 455, 40, 20})});
  // The boxes of S/Left and S/Right share x from 700 to 720, but their letters end at 650 and
  // begin at 770. It is the letters that must not meet.
  json left = Node("S/Left", {600, 450, 120, 40},
                   {{"visibleText", true}, {"text", "a"}, {"textRect", {600, 455, 50, 30}}});
  json right = Node("S/Right", {700, 450, 120, 40},
                    {{"visibleText", true}, {"text", "b"}, {"textRect", {770, 455, 50, 30}}});
  // The message's letters take exactly the place of S/Title's; only the mark on its parent makes
  // that acceptable.
  json message = Node("S/Message", {0, 0, 1000, 600}, {{"overlaps", true}},
                      json::array({Word("S/Message/Text", {100, 20, 300, 40})}));
  // Pictures: a background over the whole window, one inside, one parked wholly off screen.
  json pictures = Node("S/Pictures", {0, 0, 1000, 600}, {},
                       json::array({Picture("S/Pictures/Back", {-10, -10, 1020, 620}),
                                    Picture("S/Pictures/Star", {500, 500, 50, 50}),
                                    Picture("S/Pictures/Parked", {-300, 100, 100, 100})}));
  // Everything goes into one dump, so objects are also checked against those of the other groups.
  // S/Badge covers a corner of S/A, and S/Edge ends at 1000.6, under a pixel past the edge.
  const json roots =
      json::array({Control("S/A", {100, 100, 100, 50}), badge, outer, behind, other, edge, inactive, panel,
                   caption, left, right, Word("S/Title", {100, 20, 300, 40}), message, pictures});
  const auto faults = CheckLayout(Dump(roots));
  EXPECT_TRUE(faults.empty()) << DescribeLayoutFaults(faults);
  // The veil is checked in a dump of its own, because in the one above it would cover the other
  // controls.
  const auto notched = CheckLayout(Dump(json::array({veil}), json::array({44, 0, 912, 580})));
  EXPECT_TRUE(notched.empty()) << DescribeLayoutFaults(notched);
}

// Input of the wrong shape must come back as a result, not as an exception: an object without a
// window and a list in place of an object each give one fault.
TEST(LayoutCheck, ADumpWithoutAWindowIsAFaultNotACrash) {
  EXPECT_EQ(CheckLayout(json::object()).size(), 1u);
  EXPECT_EQ(CheckLayout(json::parse("[1, 2]")).size(), 1u);
  // A rectangle that is not four numbers cannot be measured, so the object is passed over without
  // a fault.
  json bad = Dump(json::array({Node("S/X", "not a rect", {{"interactive", true}})}));
  EXPECT_TRUE(CheckLayout(bad).empty());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A text laid out in `lines` at `size` canvas units, its letters well inside its box.
json Laid(const std::string& text, json lines, double size, bool ellipsised = false) {
  json extra = {{"visibleText", true},
                {"text", text},
                {"textRect", {110, 110, 180, 30}},
                {"lines", std::move(lines)},
                {"fontSize", size}};
  if (ellipsised) extra["ellipsised"] = true;
  return Node("S/Label", {100, 100, 200, 50}, extra);
}

// The text rules, each with the case just on the right side of it: words whole on their lines, sizes at
// least the readable one at the window's scale (in whole pixels), and a canvas that reaches every edge
// of the window (outside it the window shows bars of clear colour).
TEST(LayoutCheck, BrokenWordsUnreadableSizesAndBars) {
  struct Case {
    const char* name;
    json label;
    double scale;
    json canvas;
    const char* words;  // empty: no fault
  };
  const json whole = json::array({0, 0, 1000, 600});
  const Case cases[] = {
      {"a word broken across lines", Laid("DESCONECTARSE", {"DESCONECTARS", "E"}, 16), 1, whole,
       "\"DESCONECTARSE\" is broken"},
      {"a word broken after a whole one", Laid("segunda del plural", {"segunda del pl", "ural"}, 16), 1,
       whole, "\"plural\" is broken"},
      {"two lines between words", Laid("segunda del plural", {"segunda del", "plural"}, 16), 1, whole, ""},
      {"lines at the text's own breaks", Laid("Hola\nadiós", {"Hola", "adiós"}, 16), 1, whole, ""},
      {"cut short with an ellipsis",
       Laid("Abreviaturas, siglas y acrónimos", {"Abreviaturas, siglas…"}, 16, true), 1, whole, ""},
      {"just under the readable size", Laid("Sexto", {"Sexto"}, 15.4), 1, whole, "too small to read"},
      {"exactly the readable size", Laid("Sexto", {"Sexto"}, 16), 1, whole, ""},
      {"the readable size at a smaller window's scale", Laid("Sexto", {"Sexto"}, 16), 0.8, whole, ""},
      {"a pixel under it at that scale", Laid("Sexto", {"Sexto"}, 15), 0.8, whole, "too small to read"},
      {"bars above and below a portrait window's canvas", Laid("Sexto", {"Sexto"}, 16), 1,
       json::array({0, 120, 1000, 360}), "bars of clear colour"},
      {"bars beside a wide window's canvas, a pixel each", Laid("Sexto", {"Sexto"}, 16), 1,
       json::array({2, 0, 996, 600}), "bars of clear colour"},
      {"a canvas off by a rounding pixel", Laid("Sexto", {"Sexto"}, 16), 1, json::array({0.5, 0, 999.5, 600}),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json dump = Dump(json::array({c.label}));
    dump["scale"] = c.scale;
    dump["canvasRect"] = c.canvas;
    const auto faults = CheckLayout(dump);
    if (std::string(c.words).empty()) {
      EXPECT_TRUE(faults.empty()) << DescribeLayoutFaults(faults);
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << DescribeLayoutFaults(faults);
    EXPECT_NE(faults[0].what.find(c.words), std::string::npos) << faults[0].what;
  }
}

}  // namespace
}  // namespace engine
