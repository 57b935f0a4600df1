#include "engine/assets/AssetManifest.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace engine {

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

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

using nlohmann::json;

// Reads a manifest while the parser goes through its text (nlohmann's SAX events), building the entries
// without a document tree. The fields of an object may come in any order and a field given twice keeps
// its last value, so an asset is checked once its object has closed; the first bad asset in document
// order is the one reported. A second "assets" list replaces the first. Whatever the manifest does not
// know (other fields, however deeply nested) is stepped over.
class ManifestReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  enum class List : std::uint8_t { Absent, NotAList, Given };

  // Whether the document is an object, whether its formatVersion is the one known here, its assets
  // field, and the first bad asset of that list (empty when there is none).
  bool rootIsObject = false;
  bool versionSupported = false;
  List assets = List::Absent;
  std::string assetError;
  std::vector<AssetEntry> entries;
  std::unordered_map<std::string, std::size_t> byKey;

  bool null() { return Scalar(Token::Null); }
  bool boolean(bool) { return Scalar(Token::Other); }
  // Only numbers written with a minus sign come here; every other integer is unsigned.
  bool number_integer(number_integer_t value) {
    negative_ = value;
    return Scalar(Token::Negative);
  }
  bool number_unsigned(number_unsigned_t value) {
    unsigned_ = value;
    return Scalar(Token::Unsigned);
  }
  bool number_float(number_float_t, const string_t&) { return Scalar(Token::Other); }
  bool binary(binary_t&) { return Scalar(Token::Other); }
  bool string(string_t& value) {
    text_ = &value;
    return Scalar(Token::String);
  }
  bool start_object(std::size_t) { return Open(Token::Object); }
  bool start_array(std::size_t) { return Open(Token::Array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& name) {
    if (frames_.back() == Frame::Root) {
      rootField_ = name == "formatVersion" ? RootField::FormatVersion
                   : name == "assets"      ? RootField::Assets
                                           : RootField::Other;
    } else if (frames_.back() == Frame::Asset) {
      field_ = FieldNamed(name);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  // What an open object or array is to the manifest.
  enum class Frame : std::uint8_t { Root, Assets, Asset, Labels, Border, Ignored };
  enum class RootField : std::uint8_t { FormatVersion, Assets, Other };
  enum class Field : std::uint8_t { Key, Type, File, Sha256, Size, Labels, Border, Other };
  enum class Token : std::uint8_t { Null, Unsigned, Negative, String, Other, Object, Array };
  // A field of the asset being read: not given, given with a value of the right kind (kept in the entry),
  // or given with one of the wrong kind.
  enum class Given : std::uint8_t { No, Good, Bad };

  struct Asset {
    AssetEntry entry;
    Given key = Given::No;
    Given type = Given::No;
    Given file = Given::No;
    Given sha256 = Given::No;
    Given size = Given::No;
    Given labels = Given::No;
    Given border = Given::No;
    std::array<int, 4> sides{};
    std::size_t sideCount = 0;
  };

  static Field FieldNamed(std::string_view name) {
    if (name == "key") return Field::Key;
    if (name == "type") return Field::Type;
    if (name == "file") return Field::File;
    if (name == "sha256") return Field::Sha256;
    if (name == "size") return Field::Size;
    if (name == "labels") return Field::Labels;
    if (name == "border") return Field::Border;
    return Field::Other;
  }

  // A value that is not an object or an array; one standing alone as the document ends the reading.
  bool Scalar(Token token) {
    if (frames_.empty()) return false;
    Take(token);
    return true;
  }

  bool Open(Token token) {
    if (frames_.empty()) {
      if (token != Token::Object) return false;
      rootIsObject = true;
      frames_.push_back(Frame::Root);
      return true;
    }
    frames_.push_back(Take(token));
    return true;
  }

  bool Close() {
    const Frame closing = frames_.back();
    frames_.pop_back();
    if (closing == Frame::Asset) {
      FinishAsset();
    } else if (closing == Frame::Border && asset_.border == Given::Good && asset_.sideCount != 4) {
      asset_.border = Given::Bad;
    }
    return true;
  }

  // One value inside the open frame; for an object or an array, what it is to the manifest.
  Frame Take(Token token) {
    switch (frames_.back()) {
      case Frame::Root:
        return TakeRootField(token);
      case Frame::Assets:
        return TakeAsset(token);
      case Frame::Asset:
        return TakeAssetField(token);
      case Frame::Labels:
        if (token == Token::String) {
          if (asset_.labels == Given::Good) asset_.entry.labels.push_back(std::move(*text_));
        } else {
          asset_.labels = Given::Bad;
        }
        return Frame::Ignored;
      case Frame::Border:
        TakeSide(token);
        return Frame::Ignored;
      case Frame::Ignored:
        break;
    }
    return Frame::Ignored;
  }

  Frame TakeRootField(Token token) {
    switch (rootField_) {
      case RootField::FormatVersion:
        versionSupported = token == Token::Unsigned && unsigned_ == AssetManifest::kFormatVersion;
        break;
      case RootField::Assets:
        assets = token == Token::Array ? List::Given : List::NotAList;
        assetError.clear();
        entries.clear();
        byKey.clear();
        index_ = 0;
        if (token == Token::Array) return Frame::Assets;
        break;
      case RootField::Other:
        break;
    }
    return Frame::Ignored;
  }

  // One item of the assets list. After the first bad one the rest is only read through.
  Frame TakeAsset(Token token) {
    if (!assetError.empty()) return Frame::Ignored;
    if (token == Token::Object) {
      asset_ = Asset{};
      return Frame::Asset;
    }
    assetError = "asset " + std::to_string(index_) + " is not an object";
    return Frame::Ignored;
  }

  Frame TakeAssetField(Token token) {
    switch (field_) {
      case Field::Key:
        TakeText(token, asset_.key, asset_.entry.key);
        break;
      case Field::Type:
        TakeText(token, asset_.type, asset_.entry.type);
        break;
      case Field::File:
        TakeText(token, asset_.file, asset_.entry.file);
        break;
      case Field::Sha256:
        TakeText(token, asset_.sha256, asset_.entry.sha256);
        break;
      case Field::Size:
        asset_.size = token == Token::Unsigned ? Given::Good : Given::Bad;
        asset_.entry.size = unsigned_;
        break;
      case Field::Labels:
        asset_.labels = token == Token::Array ? Given::Good : Given::Bad;
        asset_.entry.labels.clear();
        if (token == Token::Array) return Frame::Labels;
        break;
      case Field::Border:
        // A null border is no border.
        asset_.border = token == Token::Null ? Given::No : token == Token::Array ? Given::Good : Given::Bad;
        asset_.sideCount = 0;
        if (token == Token::Array) return Frame::Border;
        break;
      case Field::Other:
        break;
    }
    return Frame::Ignored;
  }

  void TakeText(Token token, Given& given, std::string& target) {
    given = token == Token::String ? Given::Good : Given::Bad;
    if (token == Token::String) target = std::move(*text_);
  }

  // A border side is a whole number of pixels from 0 up to the largest int ("-0" is 0).
  void TakeSide(Token token) {
    if (asset_.border != Given::Good) return;
    const bool whole = (token == Token::Unsigned && unsigned_ <= static_cast<std::uint64_t>(INT_MAX)) ||
                       (token == Token::Negative && negative_ == 0);
    if (!whole) {
      asset_.border = Given::Bad;
      return;
    }
    if (asset_.sideCount < asset_.sides.size()) {
      asset_.sides[asset_.sideCount] = token == Token::Unsigned ? static_cast<int>(unsigned_) : 0;
    }
    ++asset_.sideCount;
  }

  // The checks of one asset, in the order their errors take precedence.
  void FinishAsset() {
    const std::size_t index = index_++;
    AssetEntry& entry = asset_.entry;
    if (asset_.key != Given::Good || !IsSafeAssetName(entry.key)) {
      assetError = "asset " + std::to_string(index) + ": bad key";
      return;
    }
    const char* problem = nullptr;
    if (asset_.type != Given::Good || entry.type.empty()) {
      problem = ": bad type";
    } else if (asset_.file != Given::Good || !IsSafeAssetFileName(entry.file)) {
      problem = ": bad file";
    } else if (asset_.sha256 != Given::Good || entry.sha256.size() != 64 || !IsLowerHex(entry.sha256)) {
      problem = ": bad sha256";
    } else if (asset_.size != Given::Good) {
      problem = ": bad size";
    } else if (entry.size > AssetManifest::kMaxFileSize) {
      // No content file comes near this; a bigger size is a damaged manifest (and would make the totals
      // of a download overflow).
      problem = ": size too large";
    } else if (asset_.labels == Given::Bad) {
      problem = ": bad labels";
    } else if (asset_.border == Given::Bad) {
      problem = ": bad border";
    }
    if (problem != nullptr) {
      assetError = "asset " + entry.key + problem;
      return;
    }
    if (asset_.border == Given::Good) entry.border = asset_.sides;
    if (!byKey.try_emplace(entry.key, entries.size()).second) {
      assetError = "duplicate key " + entry.key;
      return;
    }
    entries.push_back(std::move(entry));
  }

  std::vector<Frame> frames_;
  RootField rootField_ = RootField::Other;
  Field field_ = Field::Other;
  // The value of the event being handled.
  std::uint64_t unsigned_ = 0;
  std::int64_t negative_ = 0;
  std::string* text_ = nullptr;
  // The asset being read and its place in the list.
  Asset asset_;
  std::size_t index_ = 0;
};

}  // namespace

bool IsSafeAssetName(std::string_view name) { return IsSafePath(name, false); }

bool IsSafeAssetFileName(std::string_view name) { return IsSafePath(name, true); }

std::optional<AssetManifest> AssetManifest::Parse(std::string_view text, std::string& error) {
  ManifestReader reader;
  const bool whole = json::sax_parse(text.data(), text.data() + text.size(), &reader);
  if (!whole || !reader.rootIsObject) {
    error = "the manifest is not a JSON object";
    return std::nullopt;
  }
  if (!reader.versionSupported) {
    error = "unsupported formatVersion";
    return std::nullopt;
  }
  if (reader.assets != ManifestReader::List::Given) {
    error = "no assets list";
    return std::nullopt;
  }
  if (!reader.assetError.empty()) {
    error = std::move(reader.assetError);
    return std::nullopt;
  }
  AssetManifest manifest;
  manifest.entries_ = std::move(reader.entries);
  manifest.byKey_ = std::move(reader.byKey);
  return manifest;
}

const AssetEntry* AssetManifest::Find(std::string_view key) const {
  const auto it = byKey_.find(std::string(key));
  return it == byKey_.end() ? nullptr : &entries_[it->second];
}

bool AssetManifestFile::StillMatches(const std::filesystem::path& file) const {
  if (!manifest || path.lexically_normal() != file.lexically_normal()) return false;
  std::error_code sizeError;
  std::error_code timeError;
  const std::uintmax_t sizeNow = std::filesystem::file_size(file, sizeError);
  const std::filesystem::file_time_type modifiedNow = std::filesystem::last_write_time(file, timeError);
  return !sizeError && !timeError && sizeNow == size && modifiedNow == modified;
}

std::vector<const AssetEntry*> AssetManifest::WithLabel(std::string_view label) const {
  std::vector<const AssetEntry*> result;
  for (const AssetEntry& entry : entries_) {
    if (entry.HasLabel(label)) result.push_back(&entry);
  }
  return result;
}

}  // namespace engine
