#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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

  // The platform's own convention for an application's folders, named by the application:
  // $XDG_DATA_HOME/<name>, else ~/.local/share/<name>.
  static std::filesystem::path DefaultDataFolder(std::string_view applicationFolder);
  // $XDG_CONFIG_HOME/<name>, else ~/.config/<name>.
  static std::filesystem::path DefaultConfigFolder(std::string_view applicationFolder);

 private:
  std::filesystem::path dataFolder_;
  std::string deviceId_;
  bool recordUrlsOnly_ = false;
  std::vector<std::string> openedUrls_;
};

}  // namespace engine
