#include "engine/assets/AssetManifest.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using nlohmann::json;

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool ReadString(const json& object, const char* field, std::string& out) {
  const auto it = object.find(field);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

bool AssetEntry::HasLabel(std::string_view label) const {
  for (const std::string& own : labels) {
    if (own == label) return true;
  }
  return false;
}

namespace {

bool IsSafePath(std::string_view name, bool capitals) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (capitals && c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/' || c == '-';
    if (!allowed) return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool IsSafeAssetName(std::string_view name) { return IsSafePath(name, false); }

bool IsSafeAssetFileName(std::string_view name) { return IsSafePath(name, true); }

std::optional<AssetManifest> AssetManifest::Parse(std::string_view text, std::string& error) {
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "the manifest is not a JSON object";
    return std::nullopt;
  }
  const auto version = root.find("formatVersion");
  if (version == root.end() || !version->is_number_integer() || version->get<int>() != kFormatVersion) {
    error = "unsupported formatVersion";
    return std::nullopt;
  }
  const auto assets = root.find("assets");
  if (assets == root.end() || !assets->is_array()) {
    error = "no assets list";
    return std::nullopt;
  }
  AssetManifest manifest;
  manifest.entries_.reserve(assets->size());
  for (std::size_t i = 0; i < assets->size(); ++i) {
    const json& item = (*assets)[i];
    const std::string where = "asset " + std::to_string(i);
    if (!item.is_object()) {
      error = where + " is not an object";
      return std::nullopt;
    }
    AssetEntry entry;
    if (!ReadString(item, "key", entry.key) || !IsSafeAssetName(entry.key)) {
      error = where + ": bad key";
      return std::nullopt;
    }
    if (!ReadString(item, "type", entry.type) || entry.type.empty()) {
      error = "asset " + entry.key + ": bad type";
      return std::nullopt;
    }
    if (!ReadString(item, "file", entry.file) || !IsSafeAssetFileName(entry.file)) {
      error = "asset " + entry.key + ": bad file";
      return std::nullopt;
    }
    if (!ReadString(item, "sha256", entry.sha256) || entry.sha256.size() != 64 || !IsLowerHex(entry.sha256)) {
      error = "asset " + entry.key + ": bad sha256";
      return std::nullopt;
    }
    const auto size = item.find("size");
    if (size == item.end() || !size->is_number_unsigned()) {
      error = "asset " + entry.key + ": bad size";
      return std::nullopt;
    }
    entry.size = size->get<std::uint64_t>();
    // No content file comes near this; a bigger size is a damaged manifest (and would make the totals of
    // a download overflow).
    if (entry.size > kMaxFileSize) {
      error = "asset " + entry.key + ": size too large";
      return std::nullopt;
    }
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
    if (manifest.byKey_.count(entry.key) != 0) {
      error = "duplicate key " + entry.key;
      return std::nullopt;
    }
    manifest.byKey_.emplace(entry.key, manifest.entries_.size());
    manifest.entries_.push_back(std::move(entry));
  }
  return manifest;
}

const AssetEntry* AssetManifest::Find(std::string_view key) const {
  const auto it = byKey_.find(std::string(key));
  return it == byKey_.end() ? nullptr : &entries_[it->second];
}

std::vector<const AssetEntry*> AssetManifest::WithLabel(std::string_view label) const {
  std::vector<const AssetEntry*> result;
  for (const AssetEntry& entry : entries_) {
    if (entry.HasLabel(label)) result.push_back(&entry);
  }
  return result;
}

}  // namespace engine
