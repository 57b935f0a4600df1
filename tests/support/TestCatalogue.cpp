/*
 * Keeps a list of asset items in memory and turns it into a folder of files plus a manifest.json
 * that describes them. The Add methods fill the list, the setters adjust items already in it, and
 * Write puts the result on disk, so changes made through them after a Write need another one. Free
 * functions generate the PNG and WAV bytes, serve a folder over HTTP, step a world until a
 * condition holds, and derive a larger catalogue from an existing one.
 */
#include "tests/support/TestCatalogue.h"

#include <unistd.h>

#include <atomic>

#include <SDL.h>
#include <SDL_image.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/assets/Sha256.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "tests/support/TestHttpServer.h"

namespace testsupport {

TestCatalogue::TestCatalogue(std::filesystem::path folder) : folder_(std::move(folder)) {}

void TestCatalogue::Add(const std::string& key, const std::string& type, std::vector<std::string> labels,
                        std::string content, std::string file) {
  if (file.empty()) file = "files/" + key;
  items_.push_back(
      Item{key, type, std::move(labels), std::move(content), std::move(file), std::nullopt, std::nullopt});
}

// Reaches only items already added; an unknown key changes nothing.
void TestCatalogue::SetBorder(const std::string& key, std::array<int, 4> border) {
  for (Item& item : items_) {
    if (item.key == key) item.border = border;
  }
}

void TestCatalogue::AddDefinition(const std::string& key, const std::string& type,
                                  std::vector<std::string> labels, const std::string& json) {
  Add(key, type, std::move(labels), json, "defs/" + type + "/" + key + ".json");
}

void TestCatalogue::AddSprite(const std::string& key, std::vector<std::string> labels, int width,
                              int height) {
  Add(key, "Sprite", std::move(labels), MakePng(width, height), "media/" + key + ".png");
}

void TestCatalogue::AddWav(const std::string& key, std::vector<std::string> labels, double seconds) {
  Add(key, "AudioClip", std::move(labels), MakeWav(seconds), "media/" + key + ".wav");
}

// The pointer goes into `items_`, so a later Add may invalidate it. With duplicate keys the first
// item added wins.
const TestCatalogue::Item* TestCatalogue::Find(const std::string& key) const {
  for (const Item& item : items_) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

// An unknown key gives an empty path, so Tamper needs a key that was added before.
std::filesystem::path TestCatalogue::FileOf(const std::string& key) const {
  const Item* item = Find(key);
  return item ? folder_ / item->file : std::filesystem::path();
}

// Counts `content`, as the manifest does, even when SetFileBytes makes the file on disk a
// different length.
std::uint64_t TestCatalogue::SizeOf(const std::string& key) const {
  const Item* item = Find(key);
  return item ? item->content.size() : 0;
}

std::string TestCatalogue::ManifestText() const {
  nlohmann::json assets = nlohmann::json::array();
  for (const Item& item : items_) {
    // Size and hash come from `content` and not from `fileBytes`; that is what makes an item
    // changed by SetFileBytes disagree with its entry.
    assets.push_back({{"key", item.key},
                      {"type", item.type},
                      {"labels", item.labels},
                      {"file", item.file},
                      {"size", item.content.size()},
                      {"sha256", engine::Sha256::Of(item.content)}});
    if (item.border) assets.back()["border"] = *item.border;
  }
  return nlohmann::json{{"formatVersion", 1}, {"assets", assets}}.dump(1);
}

void TestCatalogue::Write() const {
  for (const Item& item : items_) {
    // An item's file may lie several folders deep, such as defs/<type>/<key>.json, and writing it
    // needs the parent to exist.
    std::filesystem::create_directories((folder_ / item.file).parent_path());
    engine::WriteWholeFileAtomic(folder_ / item.file, item.fileBytes ? *item.fileBytes : item.content);
  }
  // With no items the loop has created nothing, so the root is made here before the manifest goes
  // in.
  std::filesystem::create_directories(folder_);
  engine::WriteWholeFileAtomic(folder_ / "manifest.json", ManifestText());
}

void TestCatalogue::SetFileBytes(const std::string& key, std::string bytes) {
  for (Item& item : items_) {
    if (item.key == key) item.fileBytes = bytes;
  }
}

// Acts on the disk at once and leaves the item alone, so a later Write puts the item's own bytes
// back.
void TestCatalogue::Tamper(const std::string& key, const std::string& content) const {
  engine::WriteWholeFileAtomic(FileOf(key), content);
}

void ServeFolder(TestHttpServer& server, const std::filesystem::path& folder) {
  // The handler holds its own copy of `folder`, since it outlives this call, and reads the file on
  // each request, so a file changed in between is served with its new bytes.
  server.SetHandler("GET", "/*", [folder](const RecordedRequest& request) {
    std::string body;
    // Without its leading "/" the path is relative; joined as an absolute path it would replace
    // `folder` altogether.
    const std::string relative = request.path.substr(1);
    // Two dots in a row anywhere give 404, even inside a plain name such as "a..b.png".
    if (relative.find("..") != std::string::npos || !engine::ReadWholeFile(folder / relative, body)) {
      return TestHttpResponse::Text("", 404);
    }
    TestHttpResponse response = TestHttpResponse::Text(std::move(body));
    response.contentType = "application/octet-stream";
    return response;
  });
}

std::string MakePng(int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 200, 40, 10, 255));
  std::string bytes;
  // Write through a temporary file (SDL has no growable memory stream). The name must be unique across the
  // test processes that run at once: heap addresses repeat between processes, so the process id goes in.
  static std::atomic<int> counter{0};
  // The counter tells apart calls within one process, also from several threads.
  const std::filesystem::path temporary =
      std::filesystem::temp_directory_path() /
      ("tavol-png-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".png");
  IMG_SavePNG(surface, temporary.c_str());
  SDL_FreeSurface(surface);
  engine::ReadWholeFile(temporary, bytes);
  std::filesystem::remove(temporary);
  return bytes;
}

std::string MakeWav(double seconds, int rate) {
  // The fraction of a sample is cut off: 0.5 s at 22050 gives 11025 samples, so 22050 data bytes
  // and a RIFF size of 22086.
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = samples * 2;
  std::string out;
  // WAV numbers are little-endian; shifting byte by byte gives that order on any host.
  auto put32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  put32(36 + dataBytes);
  out += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(static_cast<std::uint32_t>(rate));
  // Bytes per second: one channel of two-byte samples.
  put32(static_cast<std::uint32_t>(rate) * 2);
  put16(2);
  put16(16);
  out += "data";
  put32(dataBytes);
  out.append(dataBytes, '\0');
  return out;
}

// The condition is tested before the first step, so one that already holds costs no frame. It can
// run twice per round and must bear repeated calls.
bool StepUntil(engine::World& world, const std::function<bool()>& condition,
               std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    world.Step();
    // The short sleep gives other threads time to make progress; it is skipped once the condition
    // holds.
    if (!condition()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::filesystem::path CopyCatalogueWithExtraSlots(const std::filesystem::path& from,
                                                  const std::filesystem::path& to,
                                                  const std::string& courseKey, const std::string& slotKey,
                                                  int extra) {
  // Throws when a file to be copied already exists in `to`, so the target should be fresh.
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  std::string text;
  engine::ReadWholeFile(to / "manifest.json", text);
  nlohmann::json manifest = nlohmann::json::parse(text);
  auto entryOf = [&](const std::string& key) -> nlohmann::json& {
    for (auto& entry : manifest["assets"]) {
      if (entry["key"] == key) return entry;
    }
    throw std::runtime_error("no " + key + " in the catalogue");
  };
  // Writes the document to the path in `entry`, then renews size and hash so that the manifest
  // matches the new bytes.
  auto write = [&](nlohmann::json& entry, const nlohmann::json& document) {
    const std::string body = document.dump(1);
    engine::WriteWholeFileAtomic(to / entry["file"].get<std::string>(), body);
    entry["size"] = body.size();
    entry["sha256"] = engine::Sha256::Of(body);
  };
  const nlohmann::json slotEntry = entryOf(slotKey);
  engine::ReadWholeFile(to / slotEntry["file"].get<std::string>(), text);
  const nlohmann::json slot = nlohmann::json::parse(text);
  nlohmann::json& courseEntry = entryOf(courseKey);
  engine::ReadWholeFile(to / courseEntry["file"].get<std::string>(), text);
  nlohmann::json course = nlohmann::json::parse(text);
  // Counts the course's slots whose id starts with `slotKey` up to its last underscore. For
  // "A_B_2" the prefix is "A_B"; with four such slots the extras are numbered 5, 6 and so on.
  int numero = 0;
  for (const auto& id : course["idSlotsEnEsteCurso"]) {
    if (id.get<std::string>().find(slotKey.substr(0, slotKey.rfind('_'))) == 0) ++numero;
  }
  for (int n = 1; n <= extra; ++n) {
    const std::string id = slotKey + "_extra_" + std::to_string(n);
    nlohmann::json copy = slot;
    copy["id"] = id;
    copy["numero"] = numero + n;
    copy["nombre"] = "Repaso " + std::to_string(numero + n);
    nlohmann::json entry = slotEntry;
    entry["key"] = id;
    // Must be set before `write`, which takes its target from here; with the old value the copy
    // would overwrite the original slot's file.
    entry["file"] = "defs/Slot_SO/" + id + ".json";
    write(entry, copy);
    manifest["assets"].push_back(entry);
    course["idSlotsEnEsteCurso"].push_back(id);
  }
  write(courseEntry, course);
  engine::WriteWholeFileAtomic(to / "manifest.json", manifest.dump(1));
  return to;
}

}  // namespace testsupport
