// The stored settings file (engine::Settings), read from arbitrary bytes: whatever it holds, the reader
// keeps going on defaults, and what it keeps survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Settings.h"

namespace {

// One folder per process, removed when it ends.
struct Folder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavol-fuzz-settings-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)quiet;
  static Folder folder;
  {
    std::ofstream out(folder.path / "settings.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::Settings settings(folder.path);
  const int area = settings.GetInt("area", -7);
  const auto url = settings.GetString("urlAPI");
  const bool hadArea = settings.HasKey("area");
  // A change writes the whole file; reading it back gives what was kept, and the change.
  settings.SetInt("fuzzMarker", 1);
  const engine::Settings reread(folder.path);
  if (reread.GetInt("fuzzMarker") != 1) std::abort();
  if (reread.GetInt("area", -7) != area || reread.HasKey("area") != hadArea) std::abort();
  if (reread.GetString("urlAPI") != url) std::abort();
  return 0;
}
