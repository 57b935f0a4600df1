// The content catalogue's manifest, on arbitrary text: refused with an error, or entries whose files stay
// inside the catalogue (no absolute paths, no "..").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/AssetManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto manifest = engine::AssetManifest::Parse(text, error);
  if (manifest) {
    for (const engine::AssetEntry& entry : manifest->entries()) {
      const std::string& file = entry.file;
      if (!file.empty() && file[0] == '/') __builtin_trap();
      if (file == ".." || file.rfind("../", 0) == 0 || file.find("/../") != std::string::npos ||
          (file.size() >= 3 && file.compare(file.size() - 3, 3, "/..") == 0)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
