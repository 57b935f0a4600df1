/*
 * Keeps integers and strings in two separate maps that mirror one JSON file. The constructor fills
 * them from the file once; from then on reads are answered from memory, and each accepted change
 * rewrites the whole document from both maps. An empty file path marks the memory-only case and
 * turns saving off. Problems with the file are logged rather than thrown, so a getter falls back
 * to its default or to no value.
 */
#include "engine/platform/Settings.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace engine {

Settings::Settings(std::filesystem::path folder) {
  if (folder.empty()) return;
  file_ = folder / "settings.json";
  Load();
}

void Settings::Load() {
  std::string text;
  if (!ReadWholeFile(file_, text)) return;  // first start: no file yet
  // Counts the entries skipped; -1 means that the document as a whole was unusable. Either one
  // triggers the copy below, but only a positive count is reported as a number.
  int ignored = 0;
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    if (!doc.is_object()) throw std::runtime_error("the file is not a JSON object");
    // A section of the wrong type counts once, whatever it holds: {"ints":[1]} gives 1. A missing
    // section is no error.
    for (const char* section : {"ints", "strings"}) {
      if (doc.contains(section) && !doc[section].is_object()) ++ignored;
    }
    if (doc.contains("ints") && doc["ints"].is_object()) {
      for (const auto& [key, value] : doc["ints"].items()) {
        // The range is checked in 64 bits before narrowing to int, so 99999999999 is skipped
        // instead of being cut to some other number.
        if (value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
            value.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
          ints_[key] = static_cast<int>(value.get<std::int64_t>());
        } else {
          ++ignored;
        }
      }
    }
    if (doc.contains("strings") && doc["strings"].is_object()) {
      for (const auto& [key, value] : doc["strings"].items()) {
        if (value.is_string()) {
          strings_[key] = value.get<std::string>();
        } else {
          ++ignored;
        }
      }
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("[Settings] ERROR: Ajustes ilegibles, se usan los valores por defecto: ") +
               e.what());
    ignored = -1;
  }
  if (ignored != 0) {
    // The next save replaces the file; what it held is kept beside it for whoever wants to look.
    if (WriteWholeFileAtomic(file_.string() + ".damaged", text)) {
      Log::Warning("[Settings] ATENCION: Se guarda una copia de los ajustes danados en " + file_.string() +
                   ".damaged");
    }
    if (ignored > 0) {
      Log::Warning("[Settings] ATENCION: Se ignoran " + std::to_string(ignored) + " ajustes no validos.");
    }
  }
}

void Settings::Save() const {
  if (file_.empty()) return;
  nlohmann::json doc;
  doc["ints"] = nlohmann::json::object();
  doc["strings"] = nlohmann::json::object();
  for (const auto& [key, value] : ints_) doc["ints"][key] = value;
  for (const auto& [key, value] : strings_) doc["strings"][key] = value;
  if (!WriteWholeFileAtomic(file_, doc.dump(2))) {
    Log::Error("[Settings] ERROR: No se han podido guardar los ajustes en " + file_.string());
  }
}

// The maps are independent, so one key may hold both an integer and a string.
bool Settings::HasKey(std::string_view key) const { return ints_.contains(key) || strings_.contains(key); }

int Settings::GetInt(std::string_view key, int defaultValue) const {
  const auto it = ints_.find(key);
  return it == ints_.end() ? defaultValue : it->second;
}

void Settings::SetInt(std::string_view key, int value) {
  ints_[std::string(key)] = value;
  Save();
}

std::optional<std::string> Settings::GetString(std::string_view key) const {
  const auto it = strings_.find(key);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

void Settings::SetString(std::string_view key, std::string value) {
  // The file is JSON, which holds only UTF-8: other bytes would make every later save fail.
  try {
    (void)nlohmann::json(value).dump();
  } catch (const nlohmann::json::type_error&) {
    Log::Error("[Settings] ERROR: Se ignora el ajuste " + std::string(key) +
               ": su valor no es texto UTF-8 valido.");
    return;
  }
  strings_[std::string(key)] = std::move(value);
  Save();
}

// Removes the key from both maps, and saves even when neither held it.
void Settings::DeleteKey(std::string_view key) {
  if (auto it = ints_.find(key); it != ints_.end()) ints_.erase(it);
  if (auto it = strings_.find(key); it != strings_.end()) strings_.erase(it);
  Save();
}

}  // namespace engine
