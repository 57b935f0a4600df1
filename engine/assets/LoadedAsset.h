#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// Base of objects that a catalogue builds from a definition file through a registered decoder. The
// catalogue only holds them; what they mean belongs to whoever registered the decoder.
class AssetObject {
 public:
  virtual ~AssetObject() = default;
};

// A decoded picture: straight RGBA8 pixels, rows top to bottom, plus the 9-slice border of the manifest.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::array<int, 4> border{};     // left, top, right, bottom
};

// What is known of a sound file without playing it.
struct AudioClipInfo {
  std::string format;  // "wav" or "ogg"
  int frequency = 0;
  int channels = 0;
  double lengthSeconds = 0;
  std::filesystem::path file;  // the cached file, for the mixer to open
};

// One loaded asset, shared by every load of the same key while any of them keeps it. Immutable.
struct LoadedAsset {
  std::string key;
  std::string type;
  std::filesystem::path file;  // the verified file in the device cache

  std::shared_ptr<const nlohmann::json> document;  // definitions: the parsed file
  std::shared_ptr<const AssetObject> object;       // definitions with a registered decoder
  std::shared_ptr<const DecodedImage> image;       // "Sprite" and "Texture"
  std::shared_ptr<const AudioClipInfo> audioClip;  // "AudioClip"
  std::filesystem::path fontPath;                  // "Font": the file to open at the wanted size

  // The decoded definition as T, or null when it is none or of another class.
  template <class T>
  std::shared_ptr<const T> As() const {
    return std::dynamic_pointer_cast<const T>(object);
  }
};

}  // namespace engine
