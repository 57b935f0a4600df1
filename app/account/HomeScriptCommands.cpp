/*
 * Lets a script wait for the home screen, check it and tap on it. Each registration passes a name,
 * a usage text, the least and greatest number of arguments, a validator and a step. The step looks
 * its component up in the world again on each run, so it keeps no pointer between frames. It
 * answers Done, Running to be run again, or a failure with a message.
 */
#include "app/account/HomeScriptCommands.h"

#include <string>

#include "app/account/Home_SC.h"
#include "app/account/ParentalController.h"
#include "app/account/SchoolConnectionController.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/ScriptTaps.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/CanvasGroup.h"

namespace Tavol_Home {

void RegisterHomeScriptCommands(engine::ScriptRunner& runner) {
  runner.Register({"wait-home", "wait-home [TIMEOUT]", 0, 1, Tavol_Utils::ValidOnlyTimeoutArgument,
                   [](engine::ScriptContext& ctx) {
                     const auto* home = ctx.world.FindObjectOfType<Home_SC>();
                     // Both halves are needed: ready() says the texts are filled in, while
                     // SceneSettled covers the scene as a whole. With no home screen yet the
                     // command keeps waiting instead of failing.
                     if (home != nullptr && home->ready() && Tavol_Utils::SceneSettled(ctx.world)) {
                       return engine::ScriptStatus::Done;
                     }
                     // The time is checked after the success test, so a screen that becomes ready
                     // in the last run still passes.
                     if (ctx.Elapsed() > Tavol_Utils::TimeoutArgument(ctx, 0))
                       return ctx.Fail("timed out; the home screen is not ready");
                     return engine::ScriptStatus::Running;
                   }});
  runner.Register({"expect-music", "expect-music on|off", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     // With other words refused here, the step below can treat whatever is not
                     // "on" as "off".
                     if (args[0] == "on" || args[0] == "off") return true;
                     error = "on or off, not " + args[0];
                     return false;
                   },
                   [](engine::ScriptContext& ctx) {
                     const auto* home = ctx.world.FindObjectOfType<Home_SC>();
                     if (home == nullptr) return ctx.Fail("not on the home screen");
                     const bool on = ctx.args[0] == "on";
                     // Compares the switch, not the audio source, so "on" passes even while the
                     // music is still loading or has no clip.
                     if (home->soundOn != on)
                       return ctx.Fail(std::string("the music is ") + (home->soundOn ? "on" : "off"));
                     return engine::ScriptStatus::Done;
                   }});
  runner.Register({"tap-parental", "tap-parental right|wrong|backdrop", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     if (args[0] == "right" || args[0] == "wrong" || args[0] == "backdrop") return true;
                     error = "right, wrong or backdrop, not " + args[0];
                     return false;
                   },
                   [](engine::ScriptContext& ctx) {
                     // The first run sends the tap and answers Running; the second ends here, so
                     // the next command starts after the tap has had a frame to work.
                     if (ctx.tick > 0) return engine::ScriptStatus::Done;  // handled in the frame between
                     const auto* gate = ctx.world.FindObjectOfType<Tavol_Utils::ParentalController>(true);
                     if (gate == nullptr || !gate->IsShown())
                       return ctx.Fail("the parental gate is not shown");
                     const engine::GameObject* target = nullptr;
                     // A point as fractions of the target, so a picture is tapped in its middle.
                     engine::Vector2 at{0.5f, 0.5f};
                     if (ctx.args[0] == "backdrop") {
                       target = gate->panelBackground.get();
                       at = {0.03f, 0.05f};  // a corner, away from the box
                     } else {
                       const bool right = ctx.args[0] == "right";
                       for (const auto& entry : gate->listParentalButtonsWithDefinitions) {
                         const engine::GameObject* button = entry.parentalButton.get();
                         // Comparing the match with `right` serves both words. If the correct
                         // picture is second of three, "right" takes the second and "wrong" the
                         // first, since that is the first one that does not match.
                         if (button != nullptr && (button == gate->correctButton.get()) == right) {
                           target = button;
                           break;
                         }
                       }
                     }
                     if (target == nullptr || !Tavol_Utils::TapObject(ctx.world, *target, at)) {
                       return ctx.Fail("nothing to tap");
                     }
                     return engine::ScriptStatus::Running;
                   }});
  runner.Register({"wait-school-panel", "wait-school-panel [TIMEOUT]", 0, 1,
                   Tavol_Utils::ValidOnlyTimeoutArgument, [](engine::ScriptContext& ctx) {
                     const auto* panel = ctx.world.FindObjectOfType<SchoolConnectionController>(true);
                     // A missing panel fails at once, because waiting is meant for a panel that
                     // exists and is busy.
                     if (panel == nullptr) return ctx.Fail("no school panel");
                     const engine::GameObject* canvas =
                         panel->canvas.get() != nullptr ? &panel->canvas.get()->gameObject() : nullptr;
                     // The panel can be idle while its canvas is still being tweened, so both must
                     // be over. Without a canvas, busy() alone decides.
                     const bool settled =
                         !panel->busy() && (canvas == nullptr || !ctx.world.tweens().IsTweening(*canvas));
                     if (settled) return engine::ScriptStatus::Done;
                     if (ctx.Elapsed() > Tavol_Utils::TimeoutArgument(ctx, 0))
                       return ctx.Fail("timed out; the school panel is still busy");
                     return engine::ScriptStatus::Running;
                   }});
}

}  // namespace Tavol_Home
