#pragma once

namespace engine {
class ScriptRunner;
}

namespace Tavol_Home {

// Script commands of the home screen:
//   wait-home [TIMEOUT]          until the home screen has its texts and takes taps
//   expect-music on|off          whether the home music is switched on (the stored sound switch)
//   tap-parental right|wrong|backdrop  taps the named picture, another one, or the veil beside the box
//   wait-school-panel [TIMEOUT]  until the school panel has finished connecting or disconnecting
void RegisterHomeScriptCommands(engine::ScriptRunner& runner);

}  // namespace Tavol_Home
