#pragma once

#include <cstdint>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Sprite.h"

namespace engine {

// Decodes a PNG (through libspng) or any other format SDL_image reads into RGBA pixels. Needs no window or
// renderer, so the asset catalogue and headless tests use it directly. Null, with a log line, for bytes that
// are not an image. The longest side a picture may have; PNG and JPEG headers that announce more are refused
// before decoding.
inline constexpr std::uint32_t kMaxImageSide = 8192;

std::shared_ptr<const SpriteImage> DecodeImage(std::string_view bytes, const std::string& name);
// The same without logging, for other threads: a refused or broken image gives null and the log line in
// `error`. Safe to call from several threads at once.
std::shared_ptr<const SpriteImage> DecodeImage(std::string_view bytes, const std::string& name,
                                               std::string& error);

// Frees what the image libraries keep for the calling thread (SDL's error text). For threads other than
// SDL's own that decoded pictures, just before they end.
void EndDecodingThread();

// A whole-picture sprite from encoded bytes or a file.
SpriteHandle LoadSpriteFromMemory(std::string_view bytes, std::string name, SpriteBorder border = {},
                                  float pixelsPerUnit = 1);
SpriteHandle LoadSpriteFromFile(const std::filesystem::path& path, SpriteBorder border = {},
                                float pixelsPerUnit = 1);

}  // namespace engine
