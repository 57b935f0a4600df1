#pragma once

namespace engine {
class ScriptRunner;
}

namespace Tavol_User {

// The players' script commands (see README): expect-player, expect-wearing, expect-pulsing.
void RegisterPlayersScriptCommands(engine::ScriptRunner& runner);

}  // namespace Tavol_User
