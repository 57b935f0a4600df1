/*
 * Registers three script commands that look at the slot screen from outside. wait-slots is meant
 * to come first, since it holds until the screen is built and still, while the two expect commands
 * read the page or the progress at once and fail on a mismatch. The commands look up their objects
 * in the world at each call, so nothing is carried over when the scene changes.
 */
#include "app/slots/SlotSelectionScriptCommands.h"

#include <string>

#include "app/core/SceneLoadManager.h"
#include "app/core/ScriptTaps.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/SlotSelection_SC.h"
#include "app/slots/TouchPad.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"

namespace Tavol_SlotSelection {

namespace {
// Borrows the timeout check by passing the text as a one-item argument list, and drops its message
// because the callers word their own. A text passes here exactly when it would pass as a timeout.
bool IsNumber(const std::string& text) {
  std::string error;
  return Tavol_Utils::ValidTimeoutArgument({text}, 0, error);
}
}  // namespace

void RegisterSlotSelectionScriptCommands(engine::ScriptRunner& runner) {
  runner.Register({"wait-slots", "wait-slots [TIMEOUT]", 0, 1, Tavol_Utils::ValidOnlyTimeoutArgument,
                   [](engine::ScriptContext& ctx) {
                     const double timeout = Tavol_Utils::TimeoutArgument(ctx, 0);
                     const auto* screen = ctx.world.FindObjectOfType<SlotSelection_SC>();
                     const auto* touch = ctx.world.FindObjectOfType<TouchPad>();
                     // A missing screen keeps the wait going, but a missing touch pad counts as
                     // not scrolling. Readiness is tested before the timeout, so a screen found
                     // ready on a late call still succeeds.
                     if (screen != nullptr && screen->ready() && Tavol_Utils::SceneSettled(ctx.world) &&
                         (touch == nullptr || !touch->Scrolling())) {
                       return engine::ScriptStatus::Done;
                     }
                     if (ctx.Elapsed() > timeout) return ctx.Fail("timed out; the slots are not shown");
                     return engine::ScriptStatus::Running;
                   }});
  runner.Register({"expect-page", "expect-page N", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     if (IsNumber(args[0])) return true;
                     error = "not a page number: " + args[0];
                     return false;
                   },
                   [](engine::ScriptContext& ctx) {
                     const auto* touch = ctx.world.FindObjectOfType<TouchPad>();
                     if (touch == nullptr) return ctx.Fail("no slot pages");
                     // The pad counts pages from 0, so index 1 is compared as "2". The comparison
                     // is on text: 2 matches, 02 does not.
                     const std::string shown = std::to_string(touch->GetCurrentPageShowing() + 1);
                     if (shown != ctx.args[0]) return ctx.Fail("the page on show is " + shown);
                     return engine::ScriptStatus::Done;
                   }});
  // The cards a slot's button shows as solved (its progress bar), by the slot's id.
  runner.Register({"expect-slot-progress", "expect-slot-progress SLOT N", 2, 2,
                   [](const std::vector<std::string>& args, std::string& error) {
                     if (IsNumber(args[1])) return true;
                     error = "not a number of cards: " + args[1];
                     return false;
                   },
                   [](engine::ScriptContext& ctx) {
                     for (const SlotController* slot : ctx.world.FindObjectsOfType<SlotController>()) {
                       // The first button with this id settles the result; the failure below is
                       // reached only when no button has it.
                       if (slot->GetSlotId() != ctx.args[0]) continue;
                       const std::string shown = std::to_string(slot->GetFichasCompleted());
                       if (shown != ctx.args[1]) return ctx.Fail("the slot shows " + shown + " solved");
                       return engine::ScriptStatus::Done;
                     }
                     return ctx.Fail("no slot " + ctx.args[0] + " on the screen");
                   }});
}

}  // namespace Tavol_SlotSelection
