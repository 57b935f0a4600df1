#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/render/Sprite.h"

namespace engine {

// Base of objects that a catalogue builds from a definition file through a registered decoder. The
// catalogue only holds them; what they mean belongs to whoever registered the decoder.
class AssetObject {
 public:
  virtual ~AssetObject() = default;
};

// One loaded asset, shared by every load of the same key while any of them keeps it. Immutable.
struct LoadedAsset {
  std::string key;
  std::string type;
  std::filesystem::path file;  // the verified file in the device cache

  std::shared_ptr<const nlohmann::json> document;  // definitions: the parsed file
  std::shared_ptr<const AssetObject> object;       // definitions with a registered decoder
  SpriteHandle sprite;                             // "Sprite" and "Texture" (the whole picture)
  AudioClipHandle audioClip;                       // "AudioClip"
  std::filesystem::path fontPath;                  // "Font": the file to open at the wanted size

  // The decoded definition as T, or null when it is none or of another class.
  template <class T>
  std::shared_ptr<const T> As() const {
    return std::dynamic_pointer_cast<const T>(object);
  }
};

}  // namespace engine
