#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// One asset of a catalogue: what it is called, what it is, which groups it belongs to and where its file
// lies inside the catalogue.
struct AssetEntry {
  std::string key;
  std::string type;  // "Sprite", "AudioClip", "Font", "Texture" or a definition type name
  std::vector<std::string> labels;
  std::string file;  // relative to the catalogue's root
  std::uint64_t size = 0;
  std::string sha256;                        // lowercase hex of the file
  std::optional<std::array<int, 4>> border;  // left, top, right, bottom (pixels), sprites only

  bool HasLabel(std::string_view label) const;
};

// True for keys that may become a path below a folder: characters [a-z0-9_./-] only, not empty, no
// leading or trailing "/", no "." or ".." segment and no empty segment.
bool IsSafeAssetName(std::string_view name);
// The same rule for the file names of a manifest, which may also hold capitals ("defs/Slot_SO/...").
bool IsSafeAssetFileName(std::string_view name);

// The list of assets of a catalogue, read from its manifest.json:
//   {"formatVersion": 1, "assets": [{"key", "type", "labels", "file", "size", "sha256", "border"?}]}
class AssetManifest {
 public:
  static constexpr int kFormatVersion = 1;
  // The largest file size an entry may give (1 GiB).
  static constexpr std::uint64_t kMaxFileSize = 1ull << 30;

  // Parses and checks the whole manifest; any bad entry refuses it (an error text says which).
  static std::optional<AssetManifest> Parse(std::string_view text, std::string& error);

  const std::vector<AssetEntry>& entries() const { return entries_; }
  const AssetEntry* Find(std::string_view key) const;
  // Every entry with that label, in manifest order.
  std::vector<const AssetEntry*> WithLabel(std::string_view label) const;

 private:
  std::vector<AssetEntry> entries_;
  std::unordered_map<std::string, std::size_t> byKey_;
};

// A manifest parsed from a file, with the size and modification time the file had before it was read:
// whoever is about to read the same file can take this instead, as long as the file still has them.
struct AssetManifestFile {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  std::shared_ptr<const AssetManifest> manifest;

  // True when `file` is this path (compared as written, after "." and ".." are taken out) and the file
  // there still has the size and modification time it had when it was read.
  bool StillMatches(const std::filesystem::path& file) const;
};

}  // namespace engine
