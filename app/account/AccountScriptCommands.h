#pragma once

namespace engine {
class ScriptRunner;
}

namespace Tavol_Home {

// Script commands of the account screens, for what a tap cannot show:
//   wait-login [TIMEOUT]          the login screen has its texts and no login, download or logout is running
//   wait-register [TIMEOUT]       the registration screen has its texts and no registration is running
//   expect-players NAME,NAME...   the device's players, in their order
//   expect-opened-url TEXT        the last web page opened contains TEXT
void RegisterAccountScriptCommands(engine::ScriptRunner& runner);

}  // namespace Tavol_Home
