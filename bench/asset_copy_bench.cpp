// A fresh install's copy of start-up files from the bundled catalogue folder into the asset cache (255
// files of 16 KB): the time the main thread is held, from asking for every file to the poll that delivers
// the last (virtual time, so that poll waits for the workers), by the fetcher with 1, 4 and 8 copy threads,
// against the same copies made one by one on the main thread the plain way (stdio, libsodium SHA-256,
// create_directories and rename for each file), in the same run. Counters: milliseconds per round of each
// and the ratio of the plain copy to the fetcher's.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/StartupFiles.h"
#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetFetcher.h"
#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

using benchfiles::Clock;
using benchfiles::kFiles;
using benchfiles::MillisecondsSince;

struct SourceFolder {
  SourceFolder() {
    const std::vector<std::string> files = benchfiles::NoiseFiles(11);
    for (int i = 0; i < kFiles; ++i) {
      const std::string& bytes = files[static_cast<std::size_t>(i)];
      engine::AssetEntry entry;
      entry.key = "ui/file_" + std::to_string(i);
      entry.type = "Blob";
      entry.file = "files/file_" + std::to_string(i);
      entry.size = bytes.size();
      entry.sha256 = engine::Sha256::Of(bytes);
      engine::WriteWholeFileAtomic(dir / entry.file, bytes);
      entries.push_back(std::move(entry));
    }
  }
  testsupport::TempDir dir;
  std::vector<engine::AssetEntry> entries;
};

SourceFolder& Source() {
  static SourceFolder source;
  return source;
}

double FetcherRound(std::size_t threads) {
  testsupport::TempDir cacheDir;
  engine::AssetCache cache(cacheDir / "cache");
  engine::AssetFetcher::Options options;
  options.realTime = false;
  options.copyPolls = 1;
  options.copyThreads = threads;
  engine::AssetSource source;
  source.kind = engine::AssetSource::Kind::Folder;
  source.folder = Source().dir.path();
  engine::AssetFetcher fetcher(source, cache, options);
  const Clock::time_point start = Clock::now();
  std::vector<std::shared_ptr<const engine::FetchJob>> jobs;
  for (const engine::AssetEntry& entry : Source().entries) jobs.push_back(fetcher.Fetch(entry));
  fetcher.Poll();
  const double elapsed = MillisecondsSince(start);
  for (const auto& job : jobs) {
    if (!job->ok) std::abort();
  }
  return elapsed;
}

// The copy as it was made on the main thread before the fetcher had workers.
double PlainRound() {
  testsupport::TempDir cacheDir;
  const std::filesystem::path objects = cacheDir / "objects";
  const std::filesystem::path tmp = cacheDir / "tmp";
  std::filesystem::create_directories(objects);
  std::filesystem::create_directories(tmp);
  std::vector<char> buffer(1 << 16);
  const Clock::time_point start = Clock::now();
  int n = 0;
  for (const engine::AssetEntry& entry : Source().entries) {
    std::FILE* in = std::fopen((Source().dir / entry.file).c_str(), "rb");
    const std::filesystem::path temporary = tmp / (entry.sha256 + "." + std::to_string(++n));
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), read);
      std::fwrite(buffer.data(), 1, read, out);
    }
    std::fclose(in);
    std::fflush(out);
    std::fclose(out);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    benchmark::DoNotOptimize(digest);
    std::error_code ec;
    const auto size = std::filesystem::file_size(temporary, ec);
    if (ec || size != entry.size) std::abort();
    const std::filesystem::path target = objects / entry.sha256.substr(0, 2) / entry.sha256;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::rename(temporary, target, ec);
  }
  return MillisecondsSince(start);
}

void BM_FreshInstallCopy(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  if (sodium_init() < 0) return;
  Source();
  double plain = 0;
  double one = 0;
  double four = 0;
  double eight = 0;
  for (auto _ : state) {
    plain += PlainRound();
    one += FetcherRound(1);
    four += FetcherRound(4);
    eight += FetcherRound(8);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["plain_main_thread_ms"] = plain / rounds;
  state.counters["fetcher_1_thread_ms"] = one / rounds;
  state.counters["fetcher_4_threads_ms"] = four / rounds;
  state.counters["fetcher_8_threads_ms"] = eight / rounds;
  state.counters["ratio_plain_vs_4_threads"] = plain / four;
  state.counters["ratio_plain_vs_8_threads"] = plain / eight;
}
BENCHMARK(BM_FreshInstallCopy)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
