// The asset catalogue: downloading a label of a few hundred files from a loopback server (with the
// progress the panel polls) against curl fetching the same files in the same run, and loading one card's
// definition with its picture and narrations cold (empty device cache) and warm (files cached, nothing in
// memory).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/content/ContentDefinitions.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace {

// A round moves 300 files of 24,576 bytes, 7,372,800 in all. CurlFetch multiplies these two
// constants for its byte count, so they must describe exactly what ServedLabel serves.
constexpr int kFiles = 300;
constexpr std::size_t kFileBytes = 24 * 1024;

// A served catalogue of kFiles files of kFileBytes random bytes under one label.
struct ServedLabel {
  // The order of the members matters: source is built from a path inside dir, so dir has to come
  // first, and on the way out the server goes before the files and the folder they lie in.
  ServedLabel() : source(dir / "source") {
    // The fixed seed gives the same bytes in every run, so timings of separate runs are of the
    // same content.
    std::mt19937 random(7);
    for (int i = 0; i < kFiles; ++i) {
      std::string bytes(kFileBytes, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      source.Add("bulk/file_" + std::to_string(i), "Blob", {"BULK"}, std::move(bytes));
    }
    source.Write();
    testsupport::ServeFolder(server, source.folder());
  }
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  testsupport::TestHttpServer server;
};

// Built on the first call and then shared, so the catalogue and both curl variants fetch the same
// files from the same server. Each caller asks for it before its timed loop, which keeps the
// making of the files out of the figures.
ServedLabel& Served() {
  static ServedLabel served;
  return served;
}

void BM_LabelDownload_Catalogue(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  ServedLabel& served = Served();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // Each round gets an empty cache folder and a new catalogue, since files kept from the round
    // before would not need downloading. Opening the catalogue is stepped to its end while the
    // clock is stopped, so the timed part starts at the request for the label.
    state.PauseTiming();
    testsupport::TempDir cache;
    engine::World world;
    engine::AssetCatalogue::Options options;
    options.location = served.server.BaseUrl();
    options.cacheFolder = cache.path();
    engine::AssetCatalogue catalogue(world, options);
    while (catalogue.state() == engine::AssetCatalogue::State::Opening) world.Step();
    state.ResumeTiming();
    engine::AsyncOperationHandle download = catalogue.DownloadDependenciesAsync("BULK");
    float lastProgress = 0;
    while (!download.IsDone()) {
      world.Step();
      lastProgress = download.PercentComplete();  // what the panel reads every poll
    }
    // The progress value is used nowhere else; this keeps the compiler from dropping the reads
    // that are part of the measured work.
    benchmark::DoNotOptimize(lastProgress);
    if (!download.Succeeded()) state.SkipWithError("download failed");
    bytes += download.GetDownloadStatus().totalBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Wall time is what counts here: much of a download is waiting, which the CPU time of this thread
// would not show.
BENCHMARK(BM_LabelDownload_Catalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// curl fetching the same files into a folder: one connection in sequence, and 8 connections in parallel
// (the catalogue's own connection count).
void CurlFetch(benchmark::State& state, bool parallel) {
  ServedLabel& served = Served();
  testsupport::TempDir work;
  const auto config = work / "urls.txt";
  {
    // The inner block closes the stream, and so flushes the list to disk, before curl reads it.
    // Each url line is paired with the output line after it; later rounds overwrite the same f0 to
    // f299.
    std::ofstream out(config);
    for (int i = 0; i < kFiles; ++i) {
      out << "url = \"" << served.server.BaseUrl() << "files/bulk/file_" << i << "\"\n";
      out << "output = \"" << (work / ("f" + std::to_string(i))).string() << "\"\n";
    }
  }
  // With -f an HTTP error becomes a non-zero exit code, which the loop turns into a failed
  // benchmark instead of timing error pages. The time includes starting the shell and curl once
  // per round.
  const std::string command = std::string("curl -s -S -f --no-progress-meter ") +
                              (parallel ? "--parallel --parallel-max 8 " : "") + "-K " + config.string();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    bytes += static_cast<std::uint64_t>(kFiles) * kFileBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_LabelDownload_CurlSequential(benchmark::State& state) { CurlFetch(state, false); }
void BM_LabelDownload_CurlParallel8(benchmark::State& state) { CurlFetch(state, true); }
BENCHMARK(BM_LabelDownload_CurlSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LabelDownload_CurlParallel8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The catalogue the content pipeline built beside this binary.
std::filesystem::path BuiltCatalogue() {
  // Found from the program's own path on Linux: /b/bench/prog gives /b/catalogue. An empty path is
  // returned when there is no manifest.json there, and CardLoad then skips with an error.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto folder = exe.parent_path().parent_path() / "catalogue";
  return std::filesystem::exists(folder / "manifest.json") ? folder : std::filesystem::path();
}

// Loads the card, then its picture and both narrations; returns whether all succeeded.
bool LoadCard(engine::World& world, engine::AssetCatalogue& catalogue) {
  engine::AsyncOperationHandle card = catalogue.LoadAssetAsync("f_pri_ort_01_01");
  while (!card.IsDone()) world.Step();
  const auto ficha = Tavol_Content::DefinitionOf<Tavol_Content::FichaSelectionWithButtons_SO>(card);
  if (!ficha) return false;
  // The three loads are started together and only then waited for, so their work can overlap.
  std::vector<engine::AsyncOperationHandle> media{
      catalogue.LoadAssetAsync(ficha->imagen.key()),
      catalogue.LoadAssetAsync(ficha->locucionEnunciadoSlot.key()),
      catalogue.LoadAssetAsync(ficha->locucionPlanteamiento.key())};
  bool ok = true;
  for (auto& handle : media) {
    while (!handle.IsDone()) world.Step();
    // A failure doesn't end the loop: the remaining handles still have to be waited for and
    // released.
    ok = ok && handle.Succeeded();
    handle.Release();
  }
  card.Release();
  return ok;
}

void CardLoad(benchmark::State& state, bool warm) {
  engine::Log::SetConsoleEnabled(false);
  const auto folder = BuiltCatalogue();
  if (folder.empty()) {
    state.SkipWithError("no built catalogue (build the tavol_content target)");
    return;
  }
  testsupport::TempDir cache;
  engine::World world;
  engine::AssetCatalogue::Options options;
  options.location = folder.string();
  options.cacheFolder = cache.path();
  // Held by pointer so that the cold variant can destroy it and build another on the same world
  // and cache folder.
  auto catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
  Tavol_Content::RegisterContentDefinitions(*catalogue);
  // One untimed load fills the device cache; LoadCard releases its handles, so the timed rounds
  // start from the files.
  if (warm) LoadCard(world, *catalogue);
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      // The old catalogue goes first, so that none is alive on the cache while its objects are
      // deleted; the new one then starts with nothing in memory. Definitions are registered per
      // catalogue, hence again here.
      catalogue.reset();
      std::filesystem::remove_all(cache.path() / "objects");
      catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
      Tavol_Content::RegisterContentDefinitions(*catalogue);
      state.ResumeTiming();
    }
    if (!LoadCard(world, *catalogue)) state.SkipWithError("card load failed");
  }
}

void BM_CardLoad_Cold(benchmark::State& state) { CardLoad(state, false); }
void BM_CardLoad_Warm(benchmark::State& state) { CardLoad(state, true); }
BENCHMARK(BM_CardLoad_Cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardLoad_Warm)->Unit(benchmark::kMicrosecond);

}  // namespace
