#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Whole-file reads and writes of the data folder.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
// Writes beside the target and renames into place, so readers see the old or the new file, never half.
bool WriteWholeFileAtomic(const std::filesystem::path& path, std::string_view contents);

}  // namespace engine
