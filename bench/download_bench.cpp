// A label's download over HTTP as the game runs it: 222 files of 2 MB in all (the size of the "PREMIUM"
// group) from a loopback server, the fetcher polled once a frame at 60 frames a second, timed from asking
// for every file to the frame that takes the last one. Three sides in one run, interleaved: the pipeline
// (the HTTP worker starts the next file the moment one ends), the downloads refilled only when the frame
// takes a finished one, as before, and curl fetching the same files over 8 connections in parallel.
// Counters: median milliseconds of each, frames, and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetFetcher.h"
#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 222;
constexpr std::size_t kTotalBytes = 2u << 20;

struct Served {
  Served() {
    unsigned value = 7;
    for (int i = 0; i < kFiles; ++i) {
      std::string bytes(kTotalBytes / kFiles, '\0');
      for (char& c : bytes) c = static_cast<char>((value = value * 1103515245u + 12345u) >> 16);
      engine::AssetEntry entry;
      entry.key = "premium/file_" + std::to_string(i);
      entry.type = "Blob";
      entry.file = "files/premium/file_" + std::to_string(i);
      entry.size = bytes.size();
      entry.sha256 = engine::Sha256::Of(bytes);
      testsupport::TestHttpResponse response = testsupport::TestHttpResponse::Text(bytes);
      response.contentType = "application/octet-stream";
      server.SetRoute("GET", "/" + entry.file, response);
      entries.push_back(std::move(entry));
    }
  }
  testsupport::TestHttpServer server;
  std::vector<engine::AssetEntry> entries;
};

Served& Source() {
  static Served served;
  return served;
}

struct Round {
  double ms = 0;
  int frames = 0;
};

Round DownloadRound(bool refillEachPoll) {
  testsupport::TempDir cacheDir;
  engine::AssetCache cache(cacheDir / "cache");
  engine::AssetFetcher::Options options;
  options.refillEachPoll = refillEachPoll;
  engine::AssetFetcher fetcher(engine::AssetSource::FromLocation(Source().server.BaseUrl()), cache, options);
  const auto frame = std::chrono::microseconds(16667);
  const Clock::time_point start = Clock::now();
  std::vector<std::shared_ptr<const engine::FetchJob>> jobs;
  for (const engine::AssetEntry& entry : Source().entries) jobs.push_back(fetcher.Fetch(entry));
  Round round;
  Clock::time_point next = start;
  while (true) {
    next += frame;
    std::this_thread::sleep_until(next);
    fetcher.Poll();
    ++round.frames;
    if (std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->done; })) break;
    if (Clock::now() - start > std::chrono::seconds(30)) std::abort();
  }
  round.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (const auto& job : jobs) {
    if (!job->ok) std::abort();
  }
  return round;
}

// curl fetching the same files into a folder, 8 connections in parallel (the fetcher's own count).
double CurlRound() {
  testsupport::TempDir work;
  const auto config = work / "urls.txt";
  {
    std::ofstream out(config);
    for (const engine::AssetEntry& entry : Source().entries) {
      out << "url = \"" << Source().server.BaseUrl() << entry.file << "\"\n";
      out << "output = \"" << (work / entry.key).string() << "\"\n";
    }
  }
  const std::string command =
      "curl -s -S -f --create-dirs --no-progress-meter --parallel --parallel-max 8 -K " + config.string();
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) std::abort();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_LabelDownloadAtFrameRate(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  Source();
  std::vector<double> pipelined;
  std::vector<double> before;
  std::vector<double> pipelinedFrames;
  std::vector<double> beforeFrames;
  std::vector<double> curl;
  for (auto _ : state) {
    curl.push_back(CurlRound());
    const Round now = DownloadRound(false);
    const Round old = DownloadRound(true);
    pipelined.push_back(now.ms);
    pipelinedFrames.push_back(now.frames);
    before.push_back(old.ms);
    beforeFrames.push_back(old.frames);
  }
  const double now = Median(pipelined);
  const double old = Median(before);
  state.counters["pipelined_ms"] = now;
  state.counters["pipelined_frames"] = Median(pipelinedFrames);
  state.counters["refilled_each_frame_ms"] = old;
  state.counters["refilled_each_frame_frames"] = Median(beforeFrames);
  state.counters["ratio_before_vs_pipelined"] = now > 0 ? old / now : 0;
  state.counters["curl_parallel8_ms"] = Median(curl);
  state.counters["ratio_pipelined_vs_curl"] = Median(curl) > 0 ? now / Median(curl) : 0;
  state.counters["ratio_before_vs_curl"] = Median(curl) > 0 ? old / Median(curl) : 0;
}
BENCHMARK(BM_LabelDownloadAtFrameRate)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
