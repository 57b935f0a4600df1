#include "engine/platform/Files.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

bool ResolvesInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec || resolved.empty()) return false;
  // Compared name by name, so "/cat" does not contain "/catalogue".
  auto inner = resolved.begin();
  for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // the empty name a trailing "/" leaves
    if (inner == resolved.end() || *inner != *outer) return false;
  }
  return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return false;
  // Read in one go into a string of the file's size (the manifest and the cached files run to megabytes);
  // whatever the size does not cover (a file that grew meanwhile, or one of no known size) follows.
  std::string text;
  struct stat info {};
  if (::fstat(::fileno(file), &info) == 0 && info.st_size > 0)
    text.resize(static_cast<std::size_t>(info.st_size));
  text.resize(std::fread(text.data(), 1, text.size(), file));
  char more[16 * 1024];
  for (std::size_t got; (got = std::fread(more, 1, sizeof more, file)) > 0;) text.append(more, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  out = std::move(text);
  return true;
}

bool WriteWholeFileAtomic(const std::filesystem::path& path, std::string_view contents) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, error);
      return false;
    }
  }
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp, error);
    return false;
  }
  return true;
}

}  // namespace engine
