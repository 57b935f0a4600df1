/*
 * Turns the bytes of a media file into data the engine can use. Images are decoded through
 * SDL_image into tightly packed RGBA pixels, while sounds only have their headers read for
 * channels, rate and length. ReadAudioClipInfo picks the WAV or OGG reader by the leading bytes
 * and adds the file path to a successful result. Failures return null and leave a text in error.
 */
#include "engine/assets/MediaDecoding.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters: 44 AC
// 00 00 (hex) gives 0xAC44, or 44100.
std::uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadLe16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint64_t ReadLe64(const unsigned char* p) {
  return static_cast<std::uint64_t>(ReadLe32(p)) | (static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

// Walks the RIFF chunks and divides the data bytes by the byte rate: 176400 bytes at 88200 per
// second last 2 seconds.
std::shared_ptr<AudioClipInfo> ReadWav(const unsigned char* data, std::size_t size, std::string& error) {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t byteRate = 0;
  std::uint64_t dataBytes = 0;
  bool haveFormat = false;
  bool haveData = false;
  // The chunks follow the 12-byte RIFF/WAVE header, which the caller has already checked.
  std::size_t offset = 12;
  while (offset + 8 <= size) {
    const unsigned char* chunk = data + offset;
    const std::uint32_t chunkSize = ReadLe32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && chunkSize >= 16 && offset + 8 + 16 <= size) {
      channels = ReadLe16(chunk + 10);
      rate = ReadLe32(chunk + 12);
      byteRate = ReadLe32(chunk + 16);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A header written while streaming may claim more than the file holds.
      dataBytes = std::min<std::uint64_t>(chunkSize, size - (offset + 8));
      haveData = true;
    }
    // Chunks are padded to an even length, the pad byte not being counted in their size: a size of
    // 5 advances 8 + 5 + 1 = 14 bytes.
    offset += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1);
  }
  if (!haveFormat || !haveData || channels == 0 || rate == 0 || byteRate == 0) {
    error = "WAV sin cabecera valida";
    return nullptr;
  }
  auto info = std::make_shared<AudioClipInfo>();
  info->format = "wav";
  info->channels = channels;
  info->frequency = static_cast<int>(rate);
  info->lengthSeconds = static_cast<double>(dataBytes) / byteRate;
  return info;
}

std::shared_ptr<AudioClipInfo> ReadOgg(const unsigned char* data, std::size_t size, std::string& error) {
  // The first page carries the Vorbis identification header; the last page's granule position is the
  // number of samples per channel.
  if (size < 28 + 30) {
    error = "OGG demasiado corto";
    return nullptr;
  }
  const std::size_t segments = data[26];
  // The segment table starts at byte 27 with one byte per segment, and the first packet follows
  // it; with one segment the packet starts at 28.
  const std::size_t headerStart = 27 + segments;
  if (headerStart + 16 > size || std::memcmp(data + headerStart, "\x01vorbis", 7) != 0) {
    error = "OGG sin cabecera Vorbis";
    return nullptr;
  }
  const int channels = data[headerStart + 11];
  const std::uint32_t rate = ReadLe32(data + headerStart + 12);
  std::uint64_t granule = 0;
  bool found = false;
  // Searches backwards from the last place where a 27-byte page header fits, so the granule read
  // stays inside the data. Offset 0 is left out: a file with just its first page has no length.
  for (std::size_t i = size - 27; i > 0; --i) {
    if (std::memcmp(data + i, "OggS", 4) == 0) {
      granule = ReadLe64(data + i + 6);
      found = true;
      break;
    }
  }
  // A granule position with all bits set means that no packet ends on that page, so it gives no
  // length.
  if (channels == 0 || rate == 0 || !found || granule == ~std::uint64_t{0}) {
    error = "OGG sin longitud";
    return nullptr;
  }
  auto info = std::make_shared<AudioClipInfo>();
  info->format = "ogg";
  info->channels = channels;
  info->frequency = static_cast<int>(rate);
  // For example, 96000 samples per channel at 48000 Hz last 2 seconds.
  info->lengthSeconds = static_cast<double>(granule) / rate;
  return info;
}

}  // namespace

std::shared_ptr<DecodedImage> DecodeImage(std::string_view bytes, const std::array<int, 4>& border,
                                          std::string& error) {
  // Reads the caller's bytes in place, without a copy.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (rw == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  // The 1 makes SDL_image close rw, even when loading fails.
  SDL_Surface* loaded = IMG_Load_RW(rw, 1);
  if (loaded == nullptr) {
    error = std::string("imagen no valida: ") + IMG_GetError();
    return nullptr;
  }
  // RGBA32 means the bytes lie in memory as R, G, B, A whatever the host's byte order.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  // Freed before the check, so the failure path releases it too.
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  auto image = std::make_shared<DecodedImage>();
  image->width = rgba->w;
  image->height = rgba->h;
  image->border = border;
  image->rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  // Copied row by row because the surface may pad its rows: at width 3 and a pitch of 16, row 1 is
  // read from byte 16 and written at byte 12.
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(image->rgba.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(rgba->w) * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

std::shared_ptr<AudioClipInfo> ReadAudioClipInfo(std::string_view bytes, const std::filesystem::path& file,
                                                 std::string& error) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::shared_ptr<AudioClipInfo> info;
  if (bytes.size() >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
    info = ReadWav(data, bytes.size(), error);
  } else if (bytes.size() >= 4 && std::memcmp(data, "OggS", 4) == 0) {
    info = ReadOgg(data, bytes.size(), error);
  } else {
    error = "formato de audio desconocido";
  }
  if (info) info->file = file;
  return info;
}

}  // namespace engine
