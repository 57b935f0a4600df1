// Reading the catalogue's manifest (the built catalogue's, else one made up of the same size and shape):
// the document tree of nlohmann::json turned into entries, as the manifest used to be read, against the
// reader that builds the entries as the parser goes (AssetManifest::Parse), interleaved in one run.
// Counters: the median milliseconds of each, their ratio, and the start-up's share of it (two tree
// parses, one by the start check and one by the catalogue, against the single streamed one now).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetManifest.h"
#include "engine/platform/Files.h"

namespace {

using nlohmann::json;

// The manifest read the old way: the whole document as a tree, then every entry taken out of it.
struct TreeManifest {
  std::vector<engine::AssetEntry> entries;
  // Holds positions in entries, not pointers, so it stays valid while the vector grows and when
  // the manifest is moved.
  std::unordered_map<std::string, std::size_t> byKey;
};

// True for an empty text as well; the caller checks the length of 64 separately. Capital letters
// are refused.
bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// False for a missing field and for one of another type, in both cases leaving out as it was. The
// value is copied from the tree, part of the cost this way of reading has.
bool ReadString(const json& object, const char* field, std::string& out) {
  const auto it = object.find(field);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<TreeManifest> ParseAsTree(std::string_view text, std::string& error) {
  // The false turns exceptions off: broken JSON comes back as a discarded value, which the next
  // test catches.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "the manifest is not a JSON object";
    return std::nullopt;
  }
  const auto version = root.find("formatVersion");
  // The type is tested before get<int>, which would throw on a string.
  if (version == root.end() || !version->is_number_integer() ||
      version->get<int>() != engine::AssetManifest::kFormatVersion) {
    error = "unsupported formatVersion";
    return std::nullopt;
  }
  const auto assets = root.find("assets");
  if (assets == root.end() || !assets->is_array()) {
    error = "no assets list";
    return std::nullopt;
  }
  TreeManifest manifest;
  manifest.entries.reserve(assets->size());
  for (std::size_t i = 0; i < assets->size(); ++i) {
    const json& item = (*assets)[i];
    // Errors name the asset by its position until its key has been read, and by the key from then
    // on.
    const std::string where = "asset " + std::to_string(i);
    if (!item.is_object()) {
      error = where + " is not an object";
      return std::nullopt;
    }
    engine::AssetEntry entry;
    if (!ReadString(item, "key", entry.key) || !engine::IsSafeAssetName(entry.key)) {
      error = where + ": bad key";
      return std::nullopt;
    }
    if (!ReadString(item, "type", entry.type) || entry.type.empty()) {
      error = "asset " + entry.key + ": bad type";
      return std::nullopt;
    }
    if (!ReadString(item, "file", entry.file) || !engine::IsSafeAssetFileName(entry.file)) {
      error = "asset " + entry.key + ": bad file";
      return std::nullopt;
    }
    if (!ReadString(item, "sha256", entry.sha256) || entry.sha256.size() != 64 || !IsLowerHex(entry.sha256)) {
      error = "asset " + entry.key + ": bad sha256";
      return std::nullopt;
    }
    const auto size = item.find("size");
    // The parser stores a whole number without a minus sign as unsigned, so this one test refuses
    // -1, 1.5 and "10" alike.
    if (size == item.end() || !size->is_number_unsigned()) {
      error = "asset " + entry.key + ": bad size";
      return std::nullopt;
    }
    entry.size = size->get<std::uint64_t>();
    if (entry.size > engine::AssetManifest::kMaxFileSize) {
      error = "asset " + entry.key + ": size too large";
      return std::nullopt;
    }
    // Labels may be left out, but a null is refused; a border, below, may be either missing or
    // null.
    const auto labels = item.find("labels");
    if (labels != item.end()) {
      if (!labels->is_array()) {
        error = "asset " + entry.key + ": bad labels";
        return std::nullopt;
      }
      for (const json& label : *labels) {
        if (!label.is_string()) {
          error = "asset " + entry.key + ": bad labels";
          return std::nullopt;
        }
        entry.labels.push_back(label.get<std::string>());
      }
    }
    const auto border = item.find("border");
    if (border != item.end() && !border->is_null()) {
      if (!border->is_array() || border->size() != 4) {
        error = "asset " + entry.key + ": bad border";
        return std::nullopt;
      }
      // Filled completely before it is assigned, so an entry has four checked, non-negative
      // numbers or no border at all.
      std::array<int, 4> values{};
      for (std::size_t b = 0; b < 4; ++b) {
        if (!(*border)[b].is_number_integer() || (*border)[b].get<int>() < 0) {
          error = "asset " + entry.key + ": bad border";
          return std::nullopt;
        }
        values[b] = (*border)[b].get<int>();
      }
      entry.border = values;
    }
    // A repeated key rejects the whole manifest. The test comes before either container is
    // touched, which keeps byKey and entries in step.
    if (manifest.byKey.count(entry.key) != 0) {
      error = "duplicate key " + entry.key;
      return std::nullopt;
    }
    // Must come before the push_back: the size is then the index the entry is about to get, and
    // the key is still there to copy, since the next line moves it away.
    manifest.byKey.emplace(entry.key, manifest.entries.size());
    manifest.entries.push_back(std::move(entry));
  }
  return manifest;
}

// A manifest like the built catalogue's: 4,289 entries written as the content pipeline writes them.
std::string MadeUpManifest() {
  // Each entry has to pass the checks of ParseAsTree: i makes the key unique, and the hash is one
  // hex digit repeated 64 times (i = 10 gives 64 times 'a'). The remainders mix types, labels and
  // borders; sizes run from 1,000 to 159,656.
  json assets = json::array();
  for (int i = 0; i < 4289; ++i) {
    const std::string key = "fichas/f_pri_ort_" + std::to_string(i);
    json entry = {{"key", key},
                  {"type", i % 3 == 0   ? "Sprite"
                           : i % 3 == 1 ? "AudioClip"
                                        : "FichaSelectionWithButtons_SO"},
                  {"labels", i % 5 == 0 ? json{"PRELOAD"} : json{"PREMIUM", "PRIMERO"}},
                  {"file", "media/" + key + ".png"},
                  {"size", 1000 + i * 37},
                  {"sha256", std::string(64, "0123456789abcdef"[i % 16])}};
    if (i % 7 == 0) entry["border"] = {4, 4, 4, 4};
    assets.push_back(std::move(entry));
  }
  // Returned as text, so both readers start from the same characters. The indent of one adds line
  // breaks and spaces that they must get through too.
  return json{{"formatVersion", 1}, {"assets", std::move(assets)}}.dump(1);
}

const std::string& ManifestText() {
  // Runs once, at the first call. A catalogue that can't be read falls through to the made-up
  // text, so the benchmark has input either way; the bytes and entries counters show the size of
  // what was read.
  static const std::string text = [] {
    std::string read;
#ifdef TAVOL_BENCH_CATALOGUE
    if (engine::ReadWholeFile(std::string(TAVOL_BENCH_CATALOGUE) + "/manifest.json", read)) return read;
#endif
    return MadeUpManifest();
  }();
  return text;
}

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values:
// for 30 samples, index 15, the sixteenth smallest.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ManifestParse_TreeVsStream(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = ManifestText();
  std::vector<double> tree;
  std::vector<double> stream;
  std::size_t entries = 0;
  for (auto _ : state) {
    std::string error;
    // Both readings happen in the same round, so slow spells of the machine tend to touch both.
    // The results live until the end of the round, so freeing them falls outside both intervals.
    const Clock::time_point start = Clock::now();
    const std::optional<TreeManifest> old = ParseAsTree(text, error);
    const Clock::time_point middle = Clock::now();
    const std::optional<engine::AssetManifest> now = engine::AssetManifest::Parse(text, error);
    const Clock::time_point end = Clock::now();
    // Compares the number of entries, not their contents. Any failure ends the benchmark before
    // counters are set.
    if (!old || !now || old->entries.size() != now->entries().size()) {
      state.SkipWithError(("the two readings differ: " + error).c_str());
      return;
    }
    entries = now->entries().size();
    tree.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    stream.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  const double treeMs = Median(tree);
  const double streamMs = Median(stream);
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["tree_ms"] = treeMs;
  state.counters["stream_ms"] = streamMs;
  state.counters["ratio_tree_vs_stream"] = streamMs > 0 ? treeMs / streamMs : 0;
  // For example, 20 ms for a tree and 8 ms for the stream give 2 * 20 / 8 = 5.
  state.counters["startup_two_tree_vs_one_stream"] = streamMs > 0 ? 2 * treeMs / streamMs : 0;
}
BENCHMARK(BM_ManifestParse_TreeVsStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
