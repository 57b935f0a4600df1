#pragma once

#include <string>

#include "engine/platform/KeyStore.h"

namespace Tavol_Utils {

// How the game names itself to the platform: its folders, its keys, its window and its HTTP requests.
// The engine has no name of its own; everything it creates on the device is named from here.
inline constexpr const char* kAppFolderName = "tavol";  // data and configuration folders
inline constexpr const char* kWindowTitle = "Tavol";
inline constexpr const char* kKeyStoreSchema = "org.tavol.KeyStore";  // the name existing keys are under
inline const std::string kUserAgent = std::string("Tavol/") + TAVOL_VERSION;

// Where the game keeps the key that protects the sign-in token: the desktop key ring when there is one,
// else a 0600 key file in the game's configuration folder.
inline engine::KeyStore::Options AppKeyStoreOptions() {
  engine::KeyStore::Options options;
  options.applicationId = kAppFolderName;
  options.schemaName = kKeyStoreSchema;
  return options;
}

}  // namespace Tavol_Utils
