#pragma once

namespace engine {
class World;
}

namespace Tavol_Register {

// Builds the "Register" scene: the form, the data-protection notice, the messages, the spinner and the
// parental gate in front of the privacy-policy page.
void BuildRegister(engine::World& world);
void RegisterRegisterScene(engine::World& world);

}  // namespace Tavol_Register
