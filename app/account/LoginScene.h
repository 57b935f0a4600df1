#pragma once

namespace engine {
class World;
}

namespace Tavol_Login {

// Builds the "Login" scene: the logged-out and logged-in containers, the forgotten-password panel, the
// messages, the spinner and the parental gate in front of the change-password page.
void BuildLogin(engine::World& world);
void RegisterLoginScene(engine::World& world);

}  // namespace Tavol_Login
