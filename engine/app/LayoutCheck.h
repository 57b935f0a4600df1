#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// Checks a screen's layout from a script's `dump` (the object tree with window rectangles) and names
// every fault it finds:
//  - an active control (an "interactive" button or field) or a visible text whose rectangle leaves the
//    window or the safe area (a control that covers the whole safe area, a veil tapped anywhere, may
//    reach beyond it);
//  - a text whose drawn extent ("textRect") leaves its own rectangle (it is cut or spills);
//  - two active controls that overlap although neither lies inside the other in the tree, unless one of
//    them (or an object above it) was marked by its builder as meant to overlap ("overlaps") and the
//    other lies outside that marked object (the controls of one veil are still compared); a control
//    that a tap at its centre cannot reach because something other than the two covers it (a panel in
//    front) is out of play and not compared;
//  - a control that a tap at its centre cannot reach because an object that is neither a control nor
//    marked as meant to overlap covers it there ("hitAtCentre");
//  - two visible texts whose letters ("textRect") lie on top of each other, unless one holds the other or
//    one lies under an object marked as meant to overlap and the other outside it (as for controls);
//  - a picture on show ("imageRect") that the window's edge cuts: part of it in, part out (a picture
//    covering the whole window, a background, or one parked wholly outside it, is not).
//  - a text whose lines ("lines") break inside a word of its text (a line that is not the text's own, cut
//    short with an ellipsis, ends the comparison);
//  - a text drawn smaller ("fontSize", canvas units) than kMinReadableTextSize at the window's scale
//    ("scale", window pixels per canvas unit), in whole pixels;
//  - bars of clear colour at the window's edges: a canvas ("canvasRect") that does not cover the window.
// Rectangles may be off by a pixel (rounding).
struct LayoutFault {
  std::string path;
  std::string what;
};
std::vector<LayoutFault> CheckLayout(const nlohmann::json& dump);
// One fault a line: "path: what".
std::string DescribeLayoutFaults(const std::vector<LayoutFault>& faults);

}  // namespace engine
