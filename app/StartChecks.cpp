#include "app/StartChecks.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/assets/AssetManifest.h"
#include "engine/platform/Files.h"

namespace Tavol_Utils {
namespace {

namespace fs = std::filesystem;

std::optional<StartProblem> CheckDataFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return StartProblem{StartProblem::Kind::DataFolderNotWritable, folder.string(),
                        "cannot create the data folder " + folder.string() + ": " + ec.message()};
  }
  const fs::path probe = folder / ".tavol-write-check";
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "ok";
    out.flush();
    written = out.good();
  }
  fs::remove(probe, ec);
  if (!written) {
    return StartProblem{StartProblem::Kind::DataFolderNotWritable, folder.string(),
                        "the data folder " + folder.string() + " cannot be written"};
  }
  return std::nullopt;
}

std::optional<StartProblem> CheckCatalogue(const std::string& given) {
  std::string location = given;
  if (location.rfind("file://", 0) == 0) location = location.substr(7);
  if (IsRemoteCatalogue(location)) return std::nullopt;
  std::error_code ec;
  const fs::path local = location;
  const fs::path manifest = fs::is_directory(local, ec) ? local / "manifest.json" : local;
  if (!fs::exists(manifest, ec)) {
    return StartProblem{StartProblem::Kind::ContentMissing, given,
                        "no content catalogue at " + given + " (" + manifest.string() + " is missing)"};
  }
  std::string text;
  if (!fs::is_regular_file(manifest, ec) || !engine::ReadWholeFile(manifest, text)) {
    return StartProblem{StartProblem::Kind::ContentUnreadable, given,
                        "the content catalogue at " + given + " cannot be read (" + manifest.string() + ")"};
  }
  std::string error;
  if (!engine::AssetManifest::Parse(text, error)) {
    return StartProblem{
        StartProblem::Kind::ContentUnreadable, given,
        "the content catalogue at " + given + " is damaged (" + manifest.string() + ": " + error + ")"};
  }
  return std::nullopt;
}

}  // namespace

bool IsRemoteCatalogue(const std::string& location) {
  return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}

std::optional<StartProblem> CheckStart(const AppOptions& options) {
  if (auto problem = CheckDataFolder(options.dataFolder)) return problem;
  return CheckCatalogue(options.contentLocation);
}

}  // namespace Tavol_Utils
