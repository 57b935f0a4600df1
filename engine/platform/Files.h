#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Whole-file reads and writes of the data folder.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
// Writes beside the target and renames into place, so readers see the old or the new file, never half.
bool WriteWholeFileAtomic(const std::filesystem::path& path, std::string_view contents);

// Whether `path`, with every symbolic link on the way followed, lies inside `folder` (itself resolved the
// same way): a link that leads to another place inside the folder stays allowed, one that leads out (or a
// "../" that climbs out) does not. A part of `path` that does not exist is judged as written.
bool ResolvesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace engine
