#include "engine/platform/Platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

extern char** environ;

namespace engine {
namespace {

// Produces 32 lowercase hex digits, the exact form DeviceIdentifier accepts when reading it back.
// A draw of 43, for example, gives 43 % 16 = 11, the digit 'b'.
std::string NewIdentifier() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id += kHex[device() % 16];
  return id;
}

// Falls back to the temporary folder, so the default folders below still get a base when HOME is
// unset or empty.
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                          : std::filesystem::temp_directory_path();
}

}  // namespace

Platform::Platform(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {
  if (!dataFolder_.empty()) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder_, error);
    // A failure is only logged; the object stays usable, and saving the identifier later tries to
    // create the folder again.
    if (error)
      Log::Error("[Platform] ERROR: No se ha podido crear la carpeta de datos " + dataFolder_.string());
  }
}

const std::string& Platform::DeviceIdentifier() {
  if (!deviceId_.empty()) return deviceId_;
  // With no data folder the identifier lasts as long as this object.
  if (dataFolder_.empty()) {
    deviceId_ = NewIdentifier();
    return deviceId_;
  }
  const auto file = dataFolder_ / "device-id";
  std::string stored;
  if (ReadWholeFile(file, stored)) {
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
  }
  // A missing, shortened or edited file fails this test and is replaced with a new identifier.
  if (stored.size() == 32 && stored.find_first_not_of("0123456789abcdef") == std::string::npos) {
    deviceId_ = stored;
  } else {
    deviceId_ = NewIdentifier();
    // If saving fails, the new identifier still serves this object, but the next run will not find
    // it.
    if (!WriteWholeFileAtomic(file, deviceId_ + "\n")) {
      Log::Error("[Platform] ERROR: No se ha podido guardar el identificador del dispositivo.");
    }
  }
  return deviceId_;
}

void Platform::OpenURL(const std::string& url) {
  openedUrls_.push_back(url);
  if (recordUrlsOnly_) return;
  // xdg-open may stay until the browser it started closes. A shell in between starts it in the background
  // and ends at once, so the shell is reaped here and xdg-open, orphaned, belongs to the system's reaper:
  // never a zombie child of the game. The address is the shell's positional parameter "$1", one argument
  // of xdg-open, never text for the shell to read.
  char shell[] = "/bin/sh";
  char command[] = "-c";
  char script[] =
      "command -v xdg-open >/dev/null 2>&1 || exit 127; xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
  char name[] = "tavol-open-url";
  std::string argument = url;
  char* argv[] = {shell, command, script, name, argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
    Log::Warning("[Platform] ATENCION: No se ha podido abrir el navegador.");
    return;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Log::Warning("[Platform] ATENCION: No se ha podido abrir el navegador.");
  }
}

// An empty XDG_DATA_HOME counts as unset; with HOME=/home/u and the folder "game" the result is
// /home/u/.local/share/game. The path is only composed here, not created.
std::filesystem::path Platform::DefaultDataFolder(std::string_view applicationFolder) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / applicationFolder;
  return HomeFolder() / ".local" / "share" / applicationFolder;
}

std::filesystem::path Platform::DefaultConfigFolder(std::string_view applicationFolder) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / applicationFolder;
  return HomeFolder() / ".config" / applicationFolder;
}

}  // namespace engine
