#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/LoadedAsset.h"

namespace engine {

// Decodes a PNG (or any format SDL_image reads) held in memory into RGBA8 pixels; null and an error text
// when it is not a picture.
std::shared_ptr<DecodedImage> DecodeImage(std::string_view bytes, const std::array<int, 4>& border,
                                          std::string& error);

// Reads the format, rate, channels and length of a WAV (RIFF PCM) or Ogg Vorbis file held in memory,
// without decoding the samples; null and an error text when it is neither.
std::shared_ptr<AudioClipInfo> ReadAudioClipInfo(std::string_view bytes, const std::filesystem::path& file,
                                                 std::string& error);

}  // namespace engine
