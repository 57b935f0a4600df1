/*
 * Defines the built-in commands of automation scripts, each as a step function that is called
 * again, with ctx.tick and ctx.Elapsed() moving on, as long as it returns Running. Input commands
 * queue their events in one call and report Done in a later one, so that a frame can handle the
 * events in between; ctx.memory carries what a command must remember from call to call. Wait
 * commands poll until their condition holds or their timeout passes, while expect commands decide
 * in a single call. The dump command walks the object trees and writes them as JSON, with
 * rectangles converted to window pixels.
 */
#include <SDL_keyboard.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/input/Raycasting.h"
#include "engine/input/UiQueries.h"
#include "engine/platform/Files.h"
#include "engine/render/Screen.h"
#include "engine/render/TextRasterizer.h"
#include "engine/render/UiGeometry.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace engine {
namespace {

// Seconds that the wait commands with a TIMEOUT argument, and resize, keep trying when the script
// gives none.
constexpr double kDefaultTimeout = 10.0;
constexpr int kScriptPointerId = 0;  // scripts touch like a first finger
constexpr double kDefaultDragSeconds = 0.3;

bool ParseNumber(const std::string& text, double& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, out);
  // The whole text has to be the number, so "1.5s" fails. from_chars also accepts "inf" and "nan",
  // which the last test keeps out of times and distances.
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// Validates that the listed argument positions hold numbers (≥ 0 when nonNegative).
auto Numbers(std::vector<std::size_t> positions, bool nonNegative) {
  // The positions are captured by value because the returned check is stored with the command and
  // runs after this function has returned.
  return [positions, nonNegative](const std::vector<std::string>& args, std::string& error) {
    for (std::size_t p : positions) {
      // An optional argument may be left out, so a position past the end is no error: "wait-text
      // PATH TEXT" has two arguments and its position 2, the timeout, is skipped.
      if (p >= args.size()) continue;
      double v = 0;
      if (!ParseNumber(args[p], v) || (nonNegative && v < 0)) {
        error = "'" + args[p] + "' is not a " + (nonNegative ? "non-negative " : "") + "number";
        return false;
      }
    }
    return true;
  };
}

double NumberArg(const std::vector<std::string>& args, std::size_t index, double fallback) {
  // The fallback stands when the argument was left out, as with an omitted TIMEOUT.
  double v = fallback;
  if (index < args.size()) ParseNumber(args[index], v);
  return v;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The object named by a path, or a failure naming what is missing.
GameObject* Require(ScriptContext& ctx, const std::string& path, std::string& why) {
  GameObject* object = ResolveScriptPath(ctx.world, path);
  if (object == nullptr) why = "no object " + Quote(path);
  return object;
}

EventSystem* RequireInput(ScriptContext& ctx, std::string& why) {
  // Input commands call this at the start of each step, not just the first, and hold no pointer to
  // the input system between frames.
  EventSystem* input = EventSystem::Of(ctx.world);
  if (input == nullptr) why = "no input system in this world";
  return input;
}

// The window pixel at the centre of an object, or false when it cannot be touched there.
bool TouchPoint(ScriptContext& ctx, GameObject& object, Vector2& pixel, std::string& why) {
  if (!object.activeInHierarchy()) {
    why = Quote(object.Path()) + " is not active";
    return false;
  }
  const Screen* screen = ctx.world.services().Find<Screen>();
  // With no Screen service the canvas is taken as 1280x800 and its units serve as window pixels.
  const Vector2 canvas = screen != nullptr ? screen->canvasSize() : Vector2{1280, 800};
  const UiPlacement placement = PlacementOf(object, canvas);
  const Vector2 centre = placement.CenterOnCanvas();
  pixel = screen != nullptr ? screen->layout().CanvasToWindow(centre) : centre;
  const Vector2 window = screen != nullptr ? screen->windowSize() : canvas;
  // The right and bottom edges are exclusive: in a window 1280 wide, x = 1279.5 can be touched and
  // x = 1280 cannot. Only the centre counts, so an object that is partly outside may still pass.
  // Whether something covers the object there is not tested.
  if (pixel.x < 0 || pixel.y < 0 || pixel.x >= window.x || pixel.y >= window.y) {
    why = Quote(object.Path()) + " is outside the screen";
    return false;
  }
  return true;
}

// What a dump needs to place objects on the window.
struct DumpPlacing {
  World& world;
  // Null when the world has no Screen service. The pointers are borrowed for the length of one
  // dump.
  const Screen* screen = nullptr;
  TextRasterizer* text = nullptr;  // null: texts get no drawn extent

  Vector2 canvasSize() const { return screen != nullptr ? screen->canvasSize() : Vector2{1280, 800}; }
  // A canvas-space rectangle as [x, y, width, height] in window pixels, y down.
  nlohmann::json WindowRect(const Rect& canvas) const {
    // Canvas y points up, so the top edge is y + height. For a canvas rectangle at 100,700 sized
    // 200x50, in an 800 high window at scale 1, the corners are 100,750 and 300,700; they become
    // 100,50 and 300,100 in the window, which gives [100, 50, 200, 50].
    Vector2 topLeft{canvas.x, canvas.y + canvas.height};
    Vector2 bottomRight{canvas.x + canvas.width, canvas.y};
    if (screen != nullptr) {
      topLeft = screen->layout().CanvasToWindow(topLeft);
      bottomRight = screen->layout().CanvasToWindow(bottomRight);
    }
    return nlohmann::json::array(
        {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y});
  }
};

Rect Bounds(const Affine2D& toCanvas, const Rect& local) {
  // Moves the origin to the rectangle's own corner before applying toCanvas, so the part can be
  // measured like a whole object that starts at 0,0 and has the rectangle's size.
  const UiPlacement placement{toCanvas * Affine2D::Translation({local.x, local.y}),
                              {local.width, local.height}};
  return placement.CanvasBounds();
}

// A control a finger can use: an enabled, interactable button or text field, not faded out.
bool IsControl(const GameObject& object) {
  bool control = false;
  if (const Button* button = object.GetComponent<Button>())
    control = button->isActiveAndEnabled() && button->IsInteractable();
  // Either component is enough: a disabled button on the same object does not rule out a usable
  // text field. The alpha and raycast tests below then apply to both.
  if (const InputField* field = object.GetComponent<InputField>())
    control = control || (field->isActiveAndEnabled() && field->IsInteractable());
  return control && EffectiveAlpha(object) > 0 && EffectiveBlocksRaycasts(object);
}

// The path of what a tap at the object's centre lands on (empty: nothing).
std::string HitAtCentre(const DumpPlacing& placing, const UiPlacement& placement) {
  // Aims at the centre of the placement, as the tap command does, and keeps only the first hit.
  const std::vector<GameObject*> hits =
      RaycastUi(placing.world, placement.CenterOnCanvas(), placing.canvasSize());
  return hits.empty() ? std::string() : hits.front()->Path();
}

// Placements are handed down the recursion: each object's transform is built from its parent's, so
// a node never has to climb back to the root. Keys for optional facts ("overlaps", "interactive",
// "visibleText") are written only when true, so readers must take a missing key as false.
nlohmann::json DumpObject(const DumpPlacing& placing, const GameObject& object, const UiPlacement& parent) {
  nlohmann::json node;
  node["name"] = object.name();
  node["path"] = object.Path();
  node["active"] = object.activeSelf();
  node["activeInHierarchy"] = object.activeInHierarchy();
  nlohmann::json components = nlohmann::json::array();
  for (const auto& c : object.components()) components.push_back(c->KindName());
  node["components"] = components;
  if (const auto text = OwnText(object)) node["text"] = *text;
  Vector2 size;
  // LocalToParent fills size as an output argument. Braced initialisers are evaluated from left to
  // right, so size is set before it is copied into the second member; swapping the two, or calling
  // a function with them as arguments, would lose that guarantee.
  const UiPlacement placement{parent.toCanvas * LocalToParent(object.rect(), parent.size, size), size};
  node["rect"] = placing.WindowRect(placement.CanvasBounds());
  if (object.overlapsOthers()) node["overlaps"] = true;
  // Shrunk to nothing (a control hidden by a scale of 0, or an empty box) it cannot show or be tapped.
  const Rect bounds = placement.CanvasBounds();
  const bool shown = object.activeInHierarchy() && bounds.width > 0 && bounds.height > 0;
  if (shown) {
    if (IsControl(object)) {
      node["interactive"] = true;
      node["hitAtCentre"] = HitAtCentre(placing, placement);
    }
    // A picture on show: the part of its rectangle the sprite covers.
    const Image* image = object.GetComponent<Image>();
    // Both the picture's own colour and the alpha inherited through the tree have to be above
    // zero, since either can make it invisible.
    if (image != nullptr && image->isActiveAndEnabled() && image->sprite && image->DrawColor().a > 0 &&
        EffectiveAlpha(object) > 0) {
      // DrawRect is given the object's rectangle in its own space, from 0,0 to size, and its
      // result goes through the object's transform. "imageRect" can therefore differ from "rect".
      node["imageRect"] =
          placing.WindowRect(Bounds(placement.toCanvas, image->DrawRect({0, 0, size.x, size.y})));
    }
    const Text* text = object.GetComponent<Text>();
    if (text != nullptr && text->isActiveAndEnabled() && !text->text().empty() && text->DrawColor().a > 0) {
      node["visibleText"] = true;
      // Without a text rasterizer "visibleText" is still written but the measured keys are not, so
      // a reader has to cope with "textRect", "fontSize" and "lines" being absent.
      if (placing.text != nullptr) {
        const float ppu = placing.screen != nullptr ? placing.screen->scaleFactor() : 1.0f;
        // The text is laid out again for the dump with its own style, box size and the screen's
        // scale, and the size reported is the one the layout used, not the one asked for.
        const RasterizedText laid = placing.text->Layout(text->text(), StyleOf(*text), placement.size, ppu);
        node["textRect"] = placing.WindowRect(Bounds(placement.toCanvas, laid.placement));
        node["fontSize"] = laid.usedFontSize;
        node["lines"] = laid.lines;
        if (laid.ellipsised) node["ellipsised"] = true;
      }
    }
  }
  nlohmann::json children = nlohmann::json::array();
  // Children are walked even below an inactive or zero-sized object, so the dump holds the
  // complete tree. A leaf gets an empty array.
  for (const auto& child : object.children()) children.push_back(DumpObject(placing, *child, placement));
  node["children"] = children;
  return node;
}

std::filesystem::path OutputPath(ScriptContext& ctx, const std::string& file) {
  std::filesystem::path path(file);
  // An absolute path is kept as given. A relative one goes below the host's output folder, or
  // stays relative to the working directory when no folder is set.
  if (path.is_relative() && !ctx.host.outputFolder().empty()) path = ctx.host.outputFolder() / path;
  return path;
}

SDL_Keycode KeyFromName(const std::string& name) {
  // These names are matched before SDL's own because SDL calls the keys "Return", "AC Back" and
  // "Escape". Any other name goes to SDL, which answers SDLK_UNKNOWN for one it does not know.
  if (name == "Enter" || name == "enter") return SDLK_RETURN;
  if (name == "Back" || name == "back") return SDLK_AC_BACK;
  if (name == "Esc" || name == "esc") return SDLK_ESCAPE;
  return SDL_GetKeyFromName(name.c_str());
}

}  // namespace

// Each entry gives the name, the usage text, the least and greatest number of arguments, a check
// of the arguments (nullptr for none) and the step function. A new optional argument needs the
// usage, the greatest count and the check changed together.
void RegisterBuiltInScriptCommands(ScriptRunner& runner) {
  runner.Register({"wait", "wait SECONDS", 1, 1, Numbers({0}, true), [](ScriptContext& ctx) {
                     // The epsilon absorbs rounding: sixty frames of 1/60 s may add up to slightly
                     // less than 1, and "wait 1" would then take a frame too many.
                     return ctx.Elapsed() + kTimeEpsilon >= NumberArg(ctx.args, 0, 0) ? ScriptStatus::Done
                                                                                      : ScriptStatus::Running;
                   }});

  runner.Register(
      {"wait-scene", "wait-scene NAME [TIMEOUT]", 1, 2, Numbers({1}, true), [](ScriptContext& ctx) {
         // The name alone is not enough: when the active scene is being loaded again it matches
         // already, although the load is still pending.
         if (ctx.world.activeSceneName() == ctx.args[0] && !ctx.world.sceneLoadPending()) {
           return ScriptStatus::Done;
         }
         // Tested after the condition, so success in the last frame still counts and a TIMEOUT of
         // 0 means one look without waiting.
         if (ctx.Elapsed() >= NumberArg(ctx.args, 1, kDefaultTimeout)) {
           return ctx.Fail("timed out; the scene is " + Quote(ctx.world.activeSceneName()));
         }
         return ScriptStatus::Running;
       }});

  runner.Register(
      {"wait-object", "wait-object PATH [TIMEOUT]", 1, 2, Numbers({1}, true), [](ScriptContext& ctx) {
         // Resolved afresh on each call, because the object may be created or destroyed while the
         // script waits.
         GameObject* object = ResolveScriptPath(ctx.world, ctx.args[0]);
         if (object != nullptr && object->activeInHierarchy()) return ScriptStatus::Done;
         if (ctx.Elapsed() >= NumberArg(ctx.args, 1, kDefaultTimeout)) {
           return ctx.Fail(object == nullptr ? "timed out; no such object" : "timed out; it is inactive");
         }
         return ScriptStatus::Running;
       }});

  runner.Register(
      {"wait-text", "wait-text PATH TEXT [TIMEOUT]", 2, 3, Numbers({2}, true), [](ScriptContext& ctx) {
         GameObject* object = ResolveScriptPath(ctx.world, ctx.args[0]);
         // Empty both when the object is missing and when it shows no text; the failure messages
         // below tell the two apart. An empty string that is shown is a text and can be waited
         // for.
         const std::optional<std::string> text = object ? ShownText(*object) : std::nullopt;
         if (text && *text == ctx.args[1]) return ScriptStatus::Done;
         if (ctx.Elapsed() >= NumberArg(ctx.args, 2, kDefaultTimeout)) {
           if (object == nullptr) return ctx.Fail("timed out; no such object");
           return ctx.Fail("timed out; the text is " + (text ? Quote(*text) : std::string("absent")));
         }
         return ScriptStatus::Running;
       }});

  runner.Register({"tap", "tap PATH", 1, 1, nullptr, [](ScriptContext& ctx) {
                     std::string why;
                     EventSystem* input = RequireInput(ctx, why);
                     if (input == nullptr) return ctx.Fail(why);
                     // Press and release are queued together at one pixel. The object is looked up
                     // only in this first call, so a tap that destroys its target or changes the
                     // scene still succeeds.
                     if (ctx.tick == 0) {
                       GameObject* object = Require(ctx, ctx.args[0], why);
                       Vector2 pixel;
                       if (object == nullptr || !TouchPoint(ctx, *object, pixel, why)) return ctx.Fail(why);
                       input->QueuePointerDown(kScriptPointerId, pixel);
                       input->QueuePointerUp(kScriptPointerId, pixel);
                       return ScriptStatus::Running;
                     }
                     return ScriptStatus::Done;  // handled during the frame in between
                   }});

  runner.Register({"wheel", "wheel PATH DX DY", 3, 3, Numbers({1, 2}, false), [](ScriptContext& ctx) {
                     // The mouse wheel turned DX, DY notches (x right, y away from the user) with the mouse
                     // over the object's centre.
                     std::string why;
                     EventSystem* input = RequireInput(ctx, why);
                     if (input == nullptr) return ctx.Fail(why);
                     if (ctx.tick == 0) {
                       GameObject* object = Require(ctx, ctx.args[0], why);
                       Vector2 pixel;
                       if (object == nullptr || !TouchPoint(ctx, *object, pixel, why)) return ctx.Fail(why);
                       // Both amounts may be negative or fractional, which is why the argument
                       // check does not ask for non-negative numbers.
                       input->QueueScroll(pixel, {static_cast<float>(NumberArg(ctx.args, 1, 0)),
                                                  static_cast<float>(NumberArg(ctx.args, 2, 0))});
                       return ScriptStatus::Running;
                     }
                     return ScriptStatus::Done;
                   }});

  runner.Register(
      {"drag", "drag PATH DX DY [SECONDS]", 3, 4, Numbers({1, 2}, false), [](ScriptContext& ctx) {
         // DX, DY in canvas units, y up; the pointer goes down at the object's centre and moves there
         // evenly over SECONDS of frames.
         std::string why;
         EventSystem* input = RequireInput(ctx, why);
         if (input == nullptr) return ctx.Fail(why);
         const double seconds = std::max(0.0, NumberArg(ctx.args, 3, kDefaultDragSeconds));
         const Vector2 offset{static_cast<float>(NumberArg(ctx.args, 1, 0)),
                              static_cast<float>(NumberArg(ctx.args, 2, 0))};
         if (ctx.tick == 0) {
           GameObject* object = Require(ctx, ctx.args[0], why);
           Vector2 pixel;
           if (object == nullptr || !TouchPoint(ctx, *object, pixel, why)) return ctx.Fail(why);
           // The start is remembered in canvas units because the offset is given in them; each
           // later step adds its share there and converts the sum back to pixels. Two entries in
           // memory mean that the pointer is still down.
           const Vector2 start = input->WindowToCanvas(pixel);
           ctx.memory = {start.x, start.y};
           input->QueuePointerDown(kScriptPointerId, pixel);
           return ScriptStatus::Running;
         }
         // The share of the way covered, never above 1. With the default 0.3 s and a DX of 90,
         // after 0.15 s t is 0.5 and the pointer is 45 units from its start. Zero seconds skips
         // the division and goes to the end in the second call.
         const double t = seconds <= 0 ? 1.0 : std::min(1.0, ctx.Elapsed() / seconds);
         const Vector2 start{static_cast<float>(ctx.memory.at(0)), static_cast<float>(ctx.memory.at(1))};
         const Vector2 at = start + offset * static_cast<float>(t);
         const Vector2 pixel = input->CanvasToWindow(at);
         if (t < 1.0) {
           input->QueuePointerMove(kScriptPointerId, pixel);
           return ScriptStatus::Running;
         }
         // The move comes before the release so that the drag ends exactly at the offset, however
         // far the previous frame got. The third entry pushed here makes the next call fall
         // through to Done instead of releasing again.
         if (ctx.memory.size() == 2) {  // the final position and the release, then one frame to handle them
           input->QueuePointerMove(kScriptPointerId, pixel);
           input->QueuePointerUp(kScriptPointerId, pixel);
           ctx.memory.push_back(1);
           return ScriptStatus::Running;
         }
         return ScriptStatus::Done;
       }});

  runner.Register({"type", "type PATH TEXT", 2, 2, nullptr, [](ScriptContext& ctx) {
                     // Taps the field like a finger, then enters the text as keyboard input after what it
                     // holds. A field being edited already is not tapped again: the text goes in at its
                     // caret.
                     std::string why;
                     EventSystem* input = RequireInput(ctx, why);
                     if (input == nullptr) return ctx.Fail(why);
                     // Unlike in tap, the path is resolved on each call, so the command fails if
                     // the field disappears before it is finished.
                     GameObject* object = Require(ctx, ctx.args[0], why);
                     if (object == nullptr) return ctx.Fail(why);
                     if (ctx.tick == 0 && input->focusedObject() == object) {
                       input->QueueTextInput(ctx.args[1]);
                       // Marks the short way as complete. Without it the next call, at tick 1,
                       // would enter the branch below and type the text a second time.
                       ctx.memory = {1};
                       return ScriptStatus::Running;
                     }
                     if (!ctx.memory.empty()) return ScriptStatus::Done;
                     // The long way takes three calls: the tap at tick 0, the focus test and the
                     // text at tick 1, and Done at tick 2, after a frame has handled the text.
                     if (ctx.tick == 0) {
                       Vector2 pixel;
                       if (!TouchPoint(ctx, *object, pixel, why)) return ctx.Fail(why);
                       input->QueuePointerDown(kScriptPointerId, pixel);
                       input->QueuePointerUp(kScriptPointerId, pixel);
                       return ScriptStatus::Running;
                     }
                     if (ctx.tick == 1) {
                       // Queued text names no target, so the focus has to be confirmed first or
                       // the text could end up in another field.
                       if (input->focusedObject() != object) {
                         return ctx.Fail(Quote(object->Path()) + " did not take the keyboard focus");
                       }
                       input->QueueKey(SDLK_END);  // the tap placed the caret; the text goes at the end
                       input->QueueTextInput(ctx.args[1]);
                       return ScriptStatus::Running;
                     }
                     return ScriptStatus::Done;
                   }});

  runner.Register({"key", "key NAME", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     // Unknown names are refused by the argument check, so the step below can
                     // queue the key code without testing it again.
                     if (KeyFromName(args[0]) != SDLK_UNKNOWN) return true;
                     error = "unknown key '" + args[0] + "'";
                     return false;
                   },
                   [](ScriptContext& ctx) {
                     std::string why;
                     EventSystem* input = RequireInput(ctx, why);
                     if (input == nullptr) return ctx.Fail(why);
                     if (ctx.tick == 0) {
                       input->QueueKey(KeyFromName(ctx.args[0]));
                       return ScriptStatus::Running;
                     }
                     return ScriptStatus::Done;
                   }});

  runner.Register({"expect-scene", "expect-scene NAME", 1, 1, nullptr, [](ScriptContext& ctx) {
                     // Looks once and does not wait; unlike wait-scene it ignores a load that is
                     // still pending. A script that has just started a scene change needs
                     // wait-scene first.
                     if (ctx.world.activeSceneName() == ctx.args[0]) return ScriptStatus::Done;
                     return ctx.Fail("the scene is " + Quote(ctx.world.activeSceneName()));
                   }});

  runner.Register({"expect-text", "expect-text PATH TEXT", 2, 2, nullptr, [](ScriptContext& ctx) {
                     std::string why;
                     GameObject* object = Require(ctx, ctx.args[0], why);
                     if (object == nullptr) return ctx.Fail(why);
                     const std::optional<std::string> text = ShownText(*object);
                     // A missing object, an object without text and a wrong text each fail with
                     // their own message. The comparison is exact, including case and spaces.
                     if (!text) return ctx.Fail(Quote(object->Path()) + " shows no text");
                     if (*text != ctx.args[1]) {
                       return ctx.Fail("expected " + Quote(ctx.args[1]) + ", found " + Quote(*text));
                     }
                     return ScriptStatus::Done;
                   }});

  runner.Register({"expect-active", "expect-active PATH", 1, 1, nullptr, [](ScriptContext& ctx) {
                     std::string why;
                     GameObject* object = Require(ctx, ctx.args[0], why);
                     if (object == nullptr) return ctx.Fail(why);
                     // Takes the ancestors into account: an object that is switched on itself
                     // still fails below an inactive parent.
                     if (!object->activeInHierarchy())
                       return ctx.Fail(Quote(object->Path()) + " is inactive");
                     return ScriptStatus::Done;
                   }});

  runner.Register({"expect-inactive", "expect-inactive PATH", 1, 1, nullptr, [](ScriptContext& ctx) {
                     std::string why;
                     // The object has to exist: a path that leads nowhere fails and does not count
                     // as inactive.
                     GameObject* object = Require(ctx, ctx.args[0], why);
                     if (object == nullptr) return ctx.Fail(why);
                     if (object->activeInHierarchy()) return ctx.Fail(Quote(object->Path()) + " is active");
                     return ScriptStatus::Done;
                   }});

  runner.Register(
      {"resize", "resize WIDTH HEIGHT [TIMEOUT]", 2, 3, Numbers({0, 1, 2}, true), [](ScriptContext& ctx) {
         // Asks for the size, then waits until the screen has it (a window system answers a frame or so
         // later) and one more frame has been laid out and drawn at it.
         const Vector2 wanted{static_cast<float>(NumberArg(ctx.args, 0, 0)),
                              static_cast<float>(NumberArg(ctx.args, 1, 0))};
         const Screen* screen = ctx.world.services().Find<Screen>();
         // The first call only asks. Even if the window has the size already, success is reported
         // from later calls, after frames have run.
         if (ctx.tick == 0) {
           std::string why;
           if (!ctx.host.ResizeWindow(static_cast<int>(wanted.x), static_cast<int>(wanted.y), why))
             return ctx.Fail(why);
           return ScriptStatus::Running;
         }
         if (screen != nullptr && screen->windowSize() == wanted) {
           // The first call that sees the right size leaves a mark and lets one more frame pass;
           // the next one finds the mark and finishes.
           if (ctx.memory.empty()) {
             ctx.memory.push_back(1);
             return ScriptStatus::Running;
           }
           return ScriptStatus::Done;
         }
         // Reached only while the size is still different, so the extra frame above cannot run
         // into the timeout.
         if (ctx.Elapsed() >= NumberArg(ctx.args, 2, kDefaultTimeout)) {
           const Vector2 now = screen != nullptr ? screen->windowSize() : Vector2{};
           return ctx.Fail("timed out; the window is " + std::to_string(static_cast<int>(now.x)) + "x" +
                           std::to_string(static_cast<int>(now.y)));
         }
         return ScriptStatus::Running;
       }});

  runner.Register({"screenshot", "screenshot FILE", 1, 1, nullptr, [](ScriptContext& ctx) {
                     std::string why;
                     // The host fills in why on failure, and the script reports it unchanged.
                     if (!ctx.host.SaveScreenshot(OutputPath(ctx, ctx.args[0]), why)) return ctx.Fail(why);
                     return ScriptStatus::Done;
                   }});

  runner.Register(
      {"dump", "dump FILE", 1, 1, nullptr, [](ScriptContext& ctx) {
         nlohmann::json dump;
         dump["scene"] = ctx.world.activeSceneName();
         dump["time"] = ctx.world.clock().time();
         const DumpPlacing placing{ctx.world, ctx.world.services().Find<Screen>(), ctx.host.textLayout()};
         // Starts the recursion: root objects are laid out as children of a parent that is as
         // large as the canvas.
         const UiPlacement canvas{{}, placing.canvasSize()};
         // Without a Screen these four keys are left out, while the object trees are still
         // written.
         if (placing.screen != nullptr) {
           const Vector2 window = placing.screen->windowSize();
           const Rect safe = placing.screen->SafeAreaPixels();
           dump["window"] = nlohmann::json::array({window.x, window.y});
           dump["safeArea"] = nlohmann::json::array({safe.x, safe.y, safe.width, safe.height});
           // The whole canvas in window pixels. Comparing it with "window" shows whether the
           // canvas reaches all the edges.
           dump["canvasRect"] = placing.WindowRect({0, 0, canvas.size.x, canvas.size.y});
           dump["scale"] = placing.screen->scaleFactor();
         }
         nlohmann::json scene = nlohmann::json::array();
         for (const auto& root : ctx.world.sceneRoots()) scene.push_back(DumpObject(placing, *root, canvas));
         // Persistent roots are kept in a list of their own, apart from those of the scene, so a
         // reader interested in everything on the window has to go through both.
         nlohmann::json persistent = nlohmann::json::array();
         for (const auto& root : ctx.world.persistentRoots())
           persistent.push_back(DumpObject(placing, *root, canvas));
         dump["roots"] = scene;
         dump["persistent"] = persistent;
         const std::filesystem::path path = OutputPath(ctx, ctx.args[0]);
         std::error_code ec;
         // The error code form does not throw, and its result is not looked at: if the folder
         // could not be made, the write below fails and reports the path.
         if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
         if (!WriteWholeFileAtomic(path, dump.dump(2) + "\n"))
           return ctx.Fail("cannot write " + path.string());
         return ScriptStatus::Done;
       }});

  runner.Register({"quit", "quit", 0, 0, nullptr, [](ScriptContext& ctx) {
                     ctx.host.RequestQuit();
                     // The only command that finishes with EndScript instead of Done.
                     return ScriptStatus::EndScript;
                   }});
}

}  // namespace engine
