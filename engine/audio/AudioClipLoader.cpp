/*
 * Works out how long an encoded sound lasts from its header bytes alone, then builds a clip around
 * that length. Sounds from disk are read whole and take the same path as sounds already in memory.
 * Bytes that are neither format end in null before the world's backend is looked at. With an
 * SDL_mixer backend the samples are decoded at once, or left with it for later while its device is
 * still opening.
 */
#include "engine/audio/AudioClipLoader.h"

#include <cstdint>
#include <cstring>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/MixerAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

// Reads little-endian whatever the host's order: bytes 44 AC 00 00 give 44100. A field running
// past the end reads as 0, which the callers treat as a missing rate.
std::uint32_t U32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t U64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(U32(b, at)) | (static_cast<std::uint64_t>(U32(b, at + 4)) << 32);
}

std::optional<double> WavLength(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
  std::uint32_t byteRate = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const std::uint32_t size = U32(b, at + 4);
    // The byte rate lies 8 bytes into the chunk's body, and the body follows an 8-byte chunk
    // header.
    if (id == "fmt ") byteRate = U32(b, at + 8 + 8);
    if (id == "data") {
      if (byteRate == 0) return std::nullopt;
      // The declared size is capped at the bytes present, so a truncated file gets the length it
      // can really fill: 88200 bytes at 176400 per second last 0.5 s.
      const std::size_t available = b.size() - (at + 8);
      return static_cast<double>(std::min<std::size_t>(size, available)) / byteRate;
    }
    // Chunk bodies are padded to an even size, so one of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1u);
  }
  return std::nullopt;
}

std::optional<double> OggVorbisLength(std::string_view b) {
  if (b.size() < 58 || b.substr(0, 4) != "OggS") return std::nullopt;
  // The first page carries the identification header: packet type 1, "vorbis", version, channels, rate.
  const std::size_t segments = static_cast<unsigned char>(b[26]);
  const std::size_t packet = 27 + segments;
  if (packet + 16 > b.size() || b[packet] != 1 || b.substr(packet + 1, 6) != "vorbis") return std::nullopt;
  // The rate follows the type byte, "vorbis", a 4-byte version and a channel byte: 1 + 6 + 4 + 1 =
  // 12.
  const std::uint32_t rate = U32(b, packet + 12);
  if (rate == 0) return std::nullopt;
  // The granule position of the last page is the number of samples per channel.
  const std::size_t last = b.rfind("OggS");
  if (last == std::string_view::npos || last + 14 > b.size()) return std::nullopt;
  // The position is 8 bytes at offset 6 of the page, hence the check for 14 above. 96000 samples
  // at 48000 Hz last 2 s.
  const std::uint64_t granule = U64(b, last + 6);
  return static_cast<double>(granule) / rate;
}

}  // namespace

std::optional<double> AudioLengthFromHeaders(std::string_view bytes) {
  if (auto wav = WavLength(bytes)) return wav;
  return OggVorbisLength(bytes);
}

AudioClipHandle LoadAudioClipFromMemory(World& world, std::string_view bytes, std::string name) {
  const std::optional<double> length = AudioLengthFromHeaders(bytes);
  if (!length) {
    Log::Error("[Audio] ERROR: No es un sonido WAV u OGG: " + name);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->length = *length;
  // The cast gives null for a world without a backend or with another kind; the clip then keeps
  // its length but has no samples.
  if (auto* mixer = dynamic_cast<MixerAudioBackend*>(AudioDevice::BackendOf(world))) {
    if (mixer->opening()) {
      mixer->DecodeWhenOpen(clip, bytes);  // decoded once the device is open
    } else {
      clip->backendData = mixer->Decode(bytes, clip->name, nullptr);
    }
  }
  return clip;
}

AudioClipHandle LoadAudioClipFromFile(World& world, const std::filesystem::path& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    Log::Error("[Audio] ERROR: No se ha podido leer el sonido " + path.string());
    return nullptr;
  }
  return LoadAudioClipFromMemory(world, bytes, path.filename().string());
}

}  // namespace engine
