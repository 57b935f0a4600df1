#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace engine {

class World;

// The length in seconds of a WAV (PCM) or Ogg Vorbis file read from its headers, without decoding and
// without an audio device; nullopt when the bytes are neither.
std::optional<double> AudioLengthFromHeaders(std::string_view bytes);

// A clip from encoded WAV or OGG bytes. Its length comes from the file's headers, so it is the same with
// or without a device; with the world's mixer (AudioDevice over MixerAudioBackend) it is also decoded for
// playing. Null, with a log line, for bytes that are not a sound.
AudioClipHandle LoadAudioClipFromMemory(World& world, std::string_view bytes, std::string name);
AudioClipHandle LoadAudioClipFromFile(World& world, const std::filesystem::path& path);

}  // namespace engine
