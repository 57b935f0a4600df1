#pragma once

#include <filesystem>
#include <string>

#include "engine/app/CommandLine.h"
#include "engine/core/Math.h"

namespace engine {

enum class TimeMode {
  Real,  // frames follow the wall clock
  Fast,  // headless only: each frame advances virtual time by 1/60 s, as fast as the machine goes
};

// How the executable runs: window, time, automation and logging.
struct RuntimeOptions {
  std::string title;  // the window title, given by the application
  int width = 1280;
  int height = 800;
  bool fullscreen = false;
  bool headless = false;
  TimeMode time = TimeMode::Real;
  std::filesystem::path script;
  std::filesystem::path screenshotsFolder;
  std::filesystem::path logFile;
  bool help = false;
  // Insets of the safe area in pixels (left, top, right, bottom), as a device with a notch reports them;
  // a desktop window has none.
  float safeLeft = 0, safeTop = 0, safeRight = 0, safeBottom = 0;
};

// Declares --size, --safe-area, --fullscreen, --headless, --time, --script, --screenshots, --log-file and
// --help.
void AddRuntimeOptions(CommandLine& commandLine, RuntimeOptions& options);
// Checks combinations the single options cannot (e.g. --time fast needs --headless).
bool ValidateRuntimeOptions(const RuntimeOptions& options, std::string& error);

}  // namespace engine
