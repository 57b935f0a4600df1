#pragma once

#include <string>

#include "app/core/ScreenKit.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace Tavol_User {

class UserAvatarController;

// The selected player's avatar as a screen shows it: one image layer per avatar part, stacked body,
// outfit, face, beard, hair, glasses, hat, on a 400 x 520 canvas (every item picture shares it), inside
// `place`. `nameLabel` (optional) gets the player's name.
UserAvatarController& AvatarNode(engine::GameObject* parent, const std::string& name,
                                 const Tavol_Utils::kit::Place& place,
                                 engine::GameObject* nameLabel = nullptr);

// Builds the player selection screen ("PlayerSelection") and the costume screen ("Costume").
engine::GameObject& BuildPlayerSelection(engine::World& world);
engine::GameObject& BuildCostume(engine::World& world);

// Registers both screens with the world by their names.
void RegisterPlayerScenes(engine::World& world);

}  // namespace Tavol_User
