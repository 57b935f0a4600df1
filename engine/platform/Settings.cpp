#include "engine/platform/Settings.h"

#include <fstream>
#include <nlohmann/json.hpp>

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
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    if (doc.contains("ints") && doc["ints"].is_object()) {
      for (const auto& [key, value] : doc["ints"].items()) {
        if (value.is_number_integer()) ints_[key] = value.get<int>();
      }
    }
    if (doc.contains("strings") && doc["strings"].is_object()) {
      for (const auto& [key, value] : doc["strings"].items()) {
        if (value.is_string()) strings_[key] = value.get<std::string>();
      }
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("[Settings] ERROR: Ajustes ilegibles, se usan los valores por defecto: ") +
               e.what());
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
  strings_[std::string(key)] = std::move(value);
  Save();
}

void Settings::DeleteKey(std::string_view key) {
  if (auto it = ints_.find(key); it != ints_.end()) ints_.erase(it);
  if (auto it = strings_.find(key); it != strings_.end()) strings_.erase(it);
  Save();
}

}  // namespace engine
