#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/Language.h"
#include "engine/render/CanvasScaler.h"

namespace engine {
class World;
struct AssetManifestFile;
}  // namespace engine

namespace Tavol_Utils {

// What the command line of the executable decides for the application.
struct AppOptions {
  std::filesystem::path dataFolder;  // database, settings, caches
  std::string contentLocation;       // catalogue folder, file:// or http(s):// URL; empty: the bundled one
  // The REST server's base URL and project identifier, each stored for the next runs as well; none: the
  // stored setting (no server, and the server manager's project id, when nothing was ever given). An
  // empty URL forgets the stored one: the game runs without a server.
  std::optional<std::string> serverUrl;
  std::optional<std::string> projectId;
  // The interface language, stored for the next runs as well; none: the stored setting, else Spanish.
  std::optional<Tavol_Language::Language> language;
  bool headless = false;
  // Start-up as it was before its speed-ups (pictures decoded on the main thread, the start-up chain's
  // content not loaded ahead, the manifest read again by the catalogue): the other side of
  // bench/app_speed.py's comparison.
  bool startupBaseline = false;
  // The catalogue's manifest as the start check read it: the start screen's catalogue takes it instead of
  // reading the file again while the file is unchanged. None: the catalogue reads it itself.
  std::shared_ptr<const engine::AssetManifestFile> checkedManifest;
};

// The stored settings that keep the server given on an earlier run's command line.
inline constexpr const char* kSettingServerUrl = "serverUrl";
inline constexpr const char* kSettingProjectId = "projectId";

// Registers every screen of the application with the world and returns the name of the first one.
std::string RegisterApplication(engine::World& world, const AppOptions& options);

// How the screens fit the window: a landscape game laid out at 1280x800, never smaller than that in
// either direction, between 4:3 and 2.4:1; squarer windows (portrait ones) get bars above and below,
// wider ones at the sides.
engine::CanvasScalerSettings ScreenScaling();

// Forgets the single-instance records of every manager the start scene creates, so a test can build a
// whole new application in the same process.
void ForgetManagersForTests();

}  // namespace Tavol_Utils
