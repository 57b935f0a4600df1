#pragma once

namespace engine {
class World;
}

namespace Tavol_SlotSelection {

inline constexpr const char* kSceneSlotSelection = "SlotSelection";

// Registers the "SlotSelection" scene with the world.
void RegisterSlotSelectionScene(engine::World& world);
// Builds the screen (its view and controllers) in the world.
void BuildSlotSelection(engine::World& world);

}  // namespace Tavol_SlotSelection
