#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// Device services: the persistent data folder, the device identifier and the system browser.
class Platform {
 public:
  // With an empty folder nothing is written to disk (tests); the identifier then lives in memory.
  explicit Platform(std::filesystem::path dataFolder = {});

  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  bool HasDataFolder() const { return !dataFolder_.empty(); }

  // A random identifier made at the first call and kept in the data folder ("device-id") from then on.
  const std::string& DeviceIdentifier();

  // Opens the address in the system browser, or only records it when recording is on (tests, scripts).
  void OpenURL(const std::string& url);
  void SetRecordUrlsOnly(bool recordOnly) { recordUrlsOnly_ = recordOnly; }
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // The platform's own convention: $XDG_DATA_HOME/tavol, else ~/.local/share/tavol.
  static std::filesystem::path DefaultDataFolder();
  // $XDG_CONFIG_HOME/tavol, else ~/.config/tavol.
  static std::filesystem::path DefaultConfigFolder();

 private:
  std::filesystem::path dataFolder_;
  std::string deviceId_;
  bool recordUrlsOnly_ = false;
  std::vector<std::string> openedUrls_;
};

}  // namespace engine
