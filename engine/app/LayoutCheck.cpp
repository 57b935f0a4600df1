#include "engine/app/LayoutCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "engine/render/TextRasterizer.h"

namespace engine {
namespace {

constexpr double kTolerancePixels = 1.0;

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

bool ReadBox(const nlohmann::json& value, Box& box) {
  if (!value.is_array() || value.size() != 4) return false;
  for (const auto& v : value) {
    if (!v.is_number()) return false;
  }
  box = {value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
  return true;
}

bool Inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x - kTolerancePixels && inner.y >= outer.y - kTolerancePixels &&
         inner.right() <= outer.right() + kTolerancePixels &&
         inner.bottom() <= outer.bottom() + kTolerancePixels;
}

bool Overlap(const Box& a, const Box& b) {
  const double w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const double h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  return w > kTolerancePixels && h > kTolerancePixels;
}

std::string Text(const Box& b) {
  std::ostringstream out;
  out << "[" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "]";
  return out.str();
}

struct Control {
  std::string path;
  std::string hit;  // what a tap at its centre lands on
  Box rect;
  std::string markedRoot;  // the topmost object at or above it meant to overlap others; empty: none
};

// A text's drawn letters, or a picture's drawn part.
struct Drawn {
  std::string path;
  Box box;
  std::string markedRoot;
};

// The first word the lines break inside, or empty: each line must end where the text has a space, a line
// break or its end. A line that is not the text's own (cut short with an ellipsis) ends the comparison.
std::string BrokenWord(const std::string& text, const nlohmann::json& lines) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].is_string()) return {};
    const std::string line = lines[i].get<std::string>();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (text.compare(pos, line.size(), line) != 0) return {};
    pos += line.size();
    if (pos < text.size() && text[pos] != ' ' && text[pos] != '\n' && text[pos] != '\r') {
      std::size_t start = text.find_last_of(" \n", pos);
      start = start == std::string::npos ? 0 : start + 1;
      const std::size_t end = std::min(text.find_first_of(" \n", pos), text.size());
      return text.substr(start, end - start);
    }
  }
  return {};
}

struct Walk {
  Box window;
  Box safe;
  double scale = 1;  // window pixels per canvas unit
  std::vector<LayoutFault> faults;
  std::vector<Control> controls;
  std::vector<Drawn> texts;
  std::map<std::string, bool> marked;  // every active object: meant to overlap (itself or above)
  std::set<std::string> controlPaths;

  void Visit(const nlohmann::json& node, const std::string& markedAbove) {
    if (!node.is_object() || !node.value("activeInHierarchy", false)) return;
    const std::string path = node.value("path", node.value("name", std::string("?")));
    const std::string markedRoot =
        !markedAbove.empty() ? markedAbove : (node.value("overlaps", false) ? path : std::string());
    marked[path] = !markedRoot.empty();
    Box rect;
    const bool placed = node.contains("rect") && ReadBox(node["rect"], rect);
    const bool control = node.value("interactive", false);
    const bool text = node.value("visibleText", false);
    // A control covering the whole safe area (a veil tapped anywhere) is in reach wherever it reaches.
    const bool everywhere = control && Inside(safe, rect);
    if (placed && (control || text) && !everywhere) {
      const char* kind = control ? "control" : "text";
      if (!Inside(rect, window)) {
        faults.push_back(
            {path, std::string(kind) + " leaves the screen: " + Text(rect) + " outside " + Text(window)});
      } else if (!Inside(rect, safe)) {
        faults.push_back(
            {path, std::string(kind) + " leaves the safe area: " + Text(rect) + " outside " + Text(safe)});
      }
    }
    Box drawn;
    if (placed && text && node.contains("textRect") && ReadBox(node["textRect"], drawn) &&
        !Inside(drawn, rect)) {
      std::string what = "the drawn text " + Text(drawn) + " leaves its box " + Text(rect);
      if (node.contains("text") && node["text"].is_string())
        what += " (\"" + node["text"].get<std::string>() + "\")";
      faults.push_back({path, what});
    }
    if (placed && text && node.contains("textRect") && ReadBox(node["textRect"], drawn))
      texts.push_back({path, drawn, markedRoot});
    const std::string quoted = node.contains("text") && node["text"].is_string()
                                   ? " (\"" + node["text"].get<std::string>() + "\")"
                                   : std::string();
    if (placed && text && node.contains("textRect") && ReadBox(node["textRect"], drawn)) {
      if (node.contains("lines") && node["lines"].is_array() && node.contains("text") &&
          node["text"].is_string()) {
        const std::string broken = BrokenWord(node["text"].get<std::string>(), node["lines"]);
        if (!broken.empty()) faults.push_back({path, "the word \"" + broken + "\" is broken across lines"});
      }
      // Fonts open at whole pixel sizes: within half a pixel of the readable size at this scale.
      if (node.contains("fontSize") && node["fontSize"].is_number()) {
        const double size = node["fontSize"].get<double>();
        if (size * scale + 0.5 < kMinReadableTextSize * scale - 1e-6) {
          std::ostringstream what;
          what << "text too small to read: " << size * scale << " px, under " << kMinReadableTextSize
               << " units at the window's scale " << scale << quoted;
          faults.push_back({path, what.str()});
        }
      }
    }
    // A picture that the screen's edge cuts (part in, part out); one wholly outside is parked off screen.
    Box picture;
    if (node.contains("imageRect") && ReadBox(node["imageRect"], picture) && Overlap(picture, window) &&
        !Inside(picture, window) && !Inside(window, picture)) {
      faults.push_back(
          {path, "picture is cut by the screen's edge: " + Text(picture) + " outside " + Text(window)});
    }
    if (placed && control) {
      controls.push_back({path, node.value("hitAtCentre", path), rect, markedRoot});
      controlPaths.insert(path);
    }
    if (node.contains("children")) {
      for (const auto& child : node["children"]) Visit(child, markedRoot);
    }
  }
};

bool AncestorOrSelf(const std::string& a, const std::string& b) {
  return a == b || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '/');
}

}  // namespace

std::vector<LayoutFault> CheckLayout(const nlohmann::json& dump) {
  Walk walk;
  if (!dump.is_object() || !dump.contains("window") || !dump["window"].is_array() ||
      dump["window"].size() != 2) {
    return {{"", "the dump has no window size"}};
  }
  walk.window = {0, 0, dump["window"][0].get<double>(), dump["window"][1].get<double>()};
  walk.safe = walk.window;
  if (dump.contains("safeArea")) ReadBox(dump["safeArea"], walk.safe);
  if (dump.contains("scale") && dump["scale"].is_number() && dump["scale"].get<double>() > 0)
    walk.scale = dump["scale"].get<double>();
  // Outside the canvas the window shows the clear colour: bars at its edges.
  Box canvas;
  if (dump.contains("canvasRect") && ReadBox(dump["canvasRect"], canvas) && !Inside(walk.window, canvas)) {
    walk.faults.push_back({"", "bars of clear colour at the window's edges: the canvas " + Text(canvas) +
                                   " does not cover the window " + Text(walk.window)});
  }
  for (const char* group : {"roots", "persistent"}) {
    if (!dump.contains(group)) continue;
    for (const auto& root : dump[group]) walk.Visit(root, std::string());
  }
  const std::vector<Control>& c = walk.controls;
  // A control a tap cannot reach at its centre, because an object that is neither a control nor meant to
  // lie over others covers it there (a title plate over a back button).
  for (const Control& control : c) {
    if (control.hit.empty() || AncestorOrSelf(control.path, control.hit)) continue;
    bool excused = walk.marked.count(control.hit) != 0 && walk.marked[control.hit];
    for (const std::string& other : walk.controlPaths)
      excused = excused || AncestorOrSelf(other, control.hit);
    if (!excused) {
      walk.faults.push_back(
          {control.path, "control is covered by " + control.hit + ": a tap at its centre lands there"});
    }
  }
  for (std::size_t i = 0; i < c.size(); ++i) {
    for (std::size_t j = i + 1; j < c.size(); ++j) {
      // A marked object (a veil, a badge) may lie over anything outside it; inside it, its own controls
      // are compared as usual.
      if (c[i].markedRoot != c[j].markedRoot) continue;
      if (AncestorOrSelf(c[i].path, c[j].path) || AncestorOrSelf(c[j].path, c[i].path)) continue;
      // Controls behind a panel that covers them (a tap lands on neither) are out of play.
      auto inPair = [&](const std::string& hit) {
        return AncestorOrSelf(c[i].path, hit) || AncestorOrSelf(c[j].path, hit);
      };
      if (!inPair(c[i].hit) || !inPair(c[j].hit)) continue;
      if (Overlap(c[i].rect, c[j].rect)) {
        walk.faults.push_back({c[i].path, "control overlaps " + c[j].path + ": " + Text(c[i].rect) + " and " +
                                              Text(c[j].rect)});
      }
    }
  }
  // Two texts whose letters lie on top of each other, unless one is meant to lie over the other (a marked
  // object over the rest, as for controls) or one holds the other.
  const std::vector<Drawn>& t = walk.texts;
  for (std::size_t i = 0; i < t.size(); ++i) {
    for (std::size_t j = i + 1; j < t.size(); ++j) {
      if (t[i].markedRoot != t[j].markedRoot) continue;
      if (AncestorOrSelf(t[i].path, t[j].path) || AncestorOrSelf(t[j].path, t[i].path)) continue;
      if (Overlap(t[i].box, t[j].box)) {
        walk.faults.push_back(
            {t[i].path, "text lies over " + t[j].path + ": " + Text(t[i].box) + " and " + Text(t[j].box)});
      }
    }
  }
  return walk.faults;
}

std::string DescribeLayoutFaults(const std::vector<LayoutFault>& faults) {
  std::string out;
  for (const LayoutFault& f : faults) out += f.path + ": " + f.what + "\n";
  return out;
}

}  // namespace engine
