#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace testsupport {

class TestHttpServer;

// Writes an asset catalogue (files plus manifest.json, in the built-catalogue format) into a folder, for
// tests of anything that loads assets.
class TestCatalogue {
 public:
  explicit TestCatalogue(std::filesystem::path folder);

  // The file is "files/<key>" unless given; the manifest's size and hash describe `content`.
  void Add(const std::string& key, const std::string& type, std::vector<std::string> labels,
           std::string content, std::string file = {});
  void AddDefinition(const std::string& key, const std::string& type, std::vector<std::string> labels,
                     const std::string& json);
  void AddSprite(const std::string& key, std::vector<std::string> labels, int width = 4, int height = 3);
  void AddWav(const std::string& key, std::vector<std::string> labels, double seconds = 0.5);

  // Gives a written sprite a 9-slice border in the manifest (left, top, right, bottom).
  void SetBorder(const std::string& key, std::array<int, 4> border);

  // Writes every file and the manifest.
  void Write() const;
  // Replaces a written file's bytes without touching the manifest (its hash no longer matches).
  void Tamper(const std::string& key, const std::string& content) const;
  // From now on Write puts these bytes in the item's file while the manifest still describes its content:
  // a file that does not match its manifest entry, written with the rest.
  void SetFileBytes(const std::string& key, std::string bytes);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path FileOf(const std::string& key) const;
  std::uint64_t SizeOf(const std::string& key) const;
  std::string ManifestText() const;

 private:
  struct Item {
    std::string key;
    std::string type;
    std::vector<std::string> labels;
    std::string content;
    std::string file;
    std::optional<std::array<int, 4>> border;
    std::optional<std::string> fileBytes;  // what the file holds instead of `content`
  };
  const Item* Find(const std::string& key) const;

  std::filesystem::path folder_;
  std::vector<Item> items_;
};

// Copies a built catalogue to `to` and gives `courseKey` `extra` more slots, copies of `slotKey` named
// "<slotKey>_extra_N" (numbered on from the course's own), so a course can fill more than one page.
// Returns the new catalogue's folder.
std::filesystem::path CopyCatalogueWithExtraSlots(const std::filesystem::path& from,
                                                  const std::filesystem::path& to,
                                                  const std::string& courseKey, const std::string& slotKey,
                                                  int extra);

// Serves a folder's files over the loopback server: GET /<path> answers the file or 404.
void ServeFolder(TestHttpServer& server, const std::filesystem::path& folder);

// A w×h PNG (RGBA) and a silent mono 16-bit WAV of that length.
std::string MakePng(int width, int height);
std::string MakeWav(double seconds, int rate = 22050);

// Steps the world until the condition holds or the real-time limit passes (for work that waits on other
// threads, such as loopback HTTP). Returns whether it held.
bool StepUntil(engine::World& world, const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
