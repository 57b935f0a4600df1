#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A 256-bit secret key. The bytes are wiped when the value goes away.
class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  SecretKey() = default;
  SecretKey(const SecretKey& other) = default;
  SecretKey& operator=(const SecretKey& other) = default;
  ~SecretKey();

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kSize; }

 private:
  std::array<unsigned char, kSize> bytes_{};
};

// Keeps the application's secret keys. It uses the desktop Secret Service (through libsecret) when a
// session bus offers one, and otherwise a key file of mode 0600 in a private folder of the user's
// configuration folder ($XDG_CONFIG_HOME/<applicationId>, or ~/.config/<applicationId>). Keys are made
// with the system's random source the first time they are asked for. Key bytes are never logged.
class KeyStore {
 public:
  struct Options {
    // The application's name: the attribute of its keys in the Secret Service and the folder of its key
    // files. Without one (and without keyFolder) no key file can be kept.
    std::string applicationId;
    // Folder of the key files; empty selects the user's configuration folder as above.
    std::filesystem::path keyFolder;
    // False keeps to the key files (tests, headless runs).
    bool useSecretService = true;
    // The Secret Service schema the keys are stored under (reverse-domain form); the application's own.
    std::string schemaName;
  };

  KeyStore();
  explicit KeyStore(Options options);

  // The key stored under `name`, created and stored first when there is none. None when no store can
  // be read or written; the reason is logged.
  std::optional<SecretKey> GetOrCreateKey(std::string_view name);

  // Where the key file for `name` lives when the Secret Service is not used.
  std::filesystem::path KeyFilePath(std::string_view name) const;

 private:
  std::optional<SecretKey> FromSecretService(std::string_view name, bool& serviceAvailable);
  std::optional<SecretKey> FromKeyFile(std::string_view name);

  Options options_;
  std::filesystem::path folder_;
};

}  // namespace engine
