#pragma once

namespace engine {
class ScriptRunner;
}

namespace Tavol_SlotSelection {

// Script commands of the slot selection screen:
//   wait-slots [TIMEOUT]   until the buttons are built, loaded and revealed, and no page scroll runs
//   expect-page N          the page on show, from 1
void RegisterSlotSelectionScriptCommands(engine::ScriptRunner& runner);

}  // namespace Tavol_SlotSelection
