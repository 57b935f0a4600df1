#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace engine {
class World;
class GameObject;
}  // namespace engine

namespace Tavol_Content {
class FichaBase_SO;
}

namespace Tavol_Visores {

// The scene names of the exercise viewer and of the card review viewer.
inline constexpr const char* kSceneVisorFichas = "VisorFichas";
inline constexpr const char* kSceneVisorFichasTesting = "VisorFichasTesting";

// Registers both viewer scenes with the world, and the interface art service they share.
void RegisterViewerScenes(engine::World& world);

// Builds the viewer's object tree under a new root (used by the scenes and by tests): the card view, the
// four card kinds, the stars, jokers, prize, game-over and help panels, and, with `testing`, the card
// review controller instead of the slot session.
engine::GameObject& BuildVisorFichas(engine::World& world, bool testing);

}  // namespace Tavol_Visores
