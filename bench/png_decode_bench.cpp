// Picture decoding: the catalogue's interface pictures (media/ui/*.png, decoded at start-up) through
// DecodePngImage, the PNG decoder DecodeImage uses (libdeflate and our own unfiltering for the common
// 8-bit RGB/RGBA pictures, libspng for the rest), against SDL_image, the one it replaced, in the same run.
// Each iteration decodes every picture both ways, alternating which goes first. Counters: milliseconds
// of each side for the whole set, megapixels, and the ratio SDL_image / ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/render/ImageDecoders.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> InterfacePictures() {
  std::vector<std::string> files;
  const std::filesystem::path folder = std::filesystem::path(TAVOL_BENCH_CATALOGUE_DIR) / "media" / "ui";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".png") continue;
    std::string bytes;
    if (engine::ReadWholeFile(entry.path(), bytes)) files.push_back(std::move(bytes));
  }
  return files;
}

using Decoder = std::shared_ptr<const engine::SpriteImage> (*)(std::string_view, const std::string&,
                                                               std::string&);

// Milliseconds to decode every picture; the pixel count goes to `pixels`.
double DecodeAll(const std::vector<std::string>& files, Decoder decoder, double& pixels) {
  const auto start = Clock::now();
  std::string error;
  pixels = 0;
  for (const std::string& bytes : files) {
    const auto image = decoder(bytes, "bench", error);
    if (image) pixels += static_cast<double>(image->width) * image->height;
    benchmark::DoNotOptimize(image);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_DecodeInterfacePictures(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  const std::vector<std::string> files = InterfacePictures();
  if (files.empty()) {
    state.SkipWithError("no built catalogue (media/ui) to decode");
    return;
  }
  double sdlMs = 0, spngMs = 0, pixels = 0;
  bool sdlFirst = true;
  for (auto _ : state) {
    double counted = 0;
    if (sdlFirst) {
      sdlMs += DecodeAll(files, engine::DecodeImageWithSdl, counted);
      spngMs += DecodeAll(files, engine::DecodePngImage, pixels);
    } else {
      spngMs += DecodeAll(files, engine::DecodePngImage, pixels);
      sdlMs += DecodeAll(files, engine::DecodeImageWithSdl, counted);
    }
    sdlFirst = !sdlFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["pictures"] = static_cast<double>(files.size());
  state.counters["megapixels"] = pixels / 1e6;
  state.counters["sdl_image_ms"] = sdlMs / n;
  state.counters["png_decoder_ms"] = spngMs / n;
  state.counters["ratio_sdl_image_vs_png_decoder"] = spngMs > 0 ? sdlMs / spngMs : 0;
}
BENCHMARK(BM_DecodeInterfacePictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
