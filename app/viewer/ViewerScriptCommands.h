#pragma once

namespace engine {
class ScriptRunner;
class World;
}  // namespace engine

namespace Tavol_Visores {

// Script commands of the exercise viewer:
//   open-slot SLOT_ID [TIMEOUT]              course and area of the slot, current slot, Standard mode,
//   "VisorFichas" open-testing-viewer SLOT_ID|all [TIMEOUT] the card review viewer on a slot's cards or on
//   every card wait-card [TIMEOUT]                      until a card is loaded and fully shown tap-answer
//   right|wrong [TIMEOUT]         taps the card's own inputs like a finger, then the check button
//   expect-stars N, expect-jokers N          the session's counts
//   set-left-handed on|off                   the selected player's left-handedness (stored)
void RegisterViewerScriptCommands(engine::ScriptRunner& runner);

// Both viewer scenes and the script commands: what the executable adds for the viewer.
void RegisterViewer(engine::World& world, engine::ScriptRunner* runner);

}  // namespace Tavol_Visores
