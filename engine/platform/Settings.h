#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Stored settings by key (integers, and texts for addresses), kept in "settings.json" in the data folder and
// written through on every change (whole file, written aside and renamed, so a crash never leaves half a
// file). Without a folder the settings live in memory only.
class Settings {
 public:
  explicit Settings(std::filesystem::path folder = {});

  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  void SetInt(std::string_view key, int value);
  std::optional<std::string> GetString(std::string_view key) const;
  void SetString(std::string_view key, std::string value);
  void DeleteKey(std::string_view key);

  const std::filesystem::path& file() const { return file_; }

 private:
  void Load();
  void Save() const;

  std::filesystem::path file_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, std::string, std::less<>> strings_;
};

}  // namespace engine
