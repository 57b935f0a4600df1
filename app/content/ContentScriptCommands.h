#pragma once

namespace engine {
class ScriptRunner;
}

namespace Tavol_Assets {

// Script commands of the content download panel:
//   open-download-panel [TIMEOUT]            once the managers and the catalogue are up, asks AssetsManager
//   for
//                                            the premium download (or keeps a panel already open) and waits
//                                            until its confirmation card is fully shown
//   wait-download-progress FRACTION [TIMEOUT] until the download card is fully shown with its bar at least at
//                                            FRACTION (0 to 1)
//   wait-download-panel-closed [TIMEOUT]     until no download panel is left
//   expect-premium-downloaded yes|no         AssetsManager counts the premium group as downloaded, or not
void RegisterContentScriptCommands(engine::ScriptRunner& runner);

}  // namespace Tavol_Assets
