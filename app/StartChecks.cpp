/*
 * Decides whether the game can start by testing the data folder first and the content catalogue
 * second, and reports the first problem met. The folder check takes the folder's lock and then
 * proves by a real write that files can be stored there. The catalogue check reads and parses a
 * local manifest, and can hand the parsed result back to the caller. A catalogue on a server
 * passes here without being contacted.
 */
#include "app/StartChecks.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/assets/AssetManifest.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace Tavol_Utils {
namespace {

namespace fs = std::filesystem;

std::optional<StartProblem> CheckDataFolder(const fs::path& folder, std::optional<engine::FileLock>* lock) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An existing folder is no error for create_directories, so this catches only a folder that is
  // missing and cannot be made, or a path blocked by something else.
  if (ec) {
    return StartProblem{StartProblem::Kind::DataFolderNotWritable, folder.string(),
                        "cannot create the data folder " + folder.string() + ": " + ec.message()};
  }
  // Taken before anything in the folder is written, and kept for the whole run.
  if (lock != nullptr && !(*lock && (*lock)->held())) {
    lock->emplace(folder / kDataFolderLockFile);
    const engine::FileLock& taken = **lock;
    if (taken.state() == engine::FileLock::State::Busy) {
      std::string reason = "the data folder " + folder.string() + " is in use by another copy of the game";
      if (taken.holderPid() > 0) reason += " (process " + std::to_string(taken.holderPid()) + ")";
      engine::Log::Error(
          "[StartChecks] ERROR: La carpeta de datos ya la usa otra copia del juego: " + folder.string() +
          (taken.holderPid() > 0 ? " (proceso " + std::to_string(taken.holderPid()) + ")" : ""));
      // The reference taken above points into this optional, so the process id must be read into
      // the messages before the reset ends the lock object.
      lock->reset();
      return StartProblem{StartProblem::Kind::DataFolderInUse, folder.string(), reason};
    }
    if (taken.state() == engine::FileLock::State::Failed) {
      // A folder that cannot be written is found by the probe below; one on a file system without
      // locks still lets the game start.
      engine::Log::Warning("[StartChecks] ATENCION: No se puede bloquear la carpeta de datos " +
                           folder.string() + ": " + taken.error());
      lock->reset();
    }
  }
  const fs::path probe = folder / ".tavol-write-check";
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "ok";
    out.flush();
    written = out.good();
  }
  // Only the write decides the result; a probe file that cannot be removed does not stop the game.
  fs::remove(probe, ec);
  if (!written) {
    return StartProblem{StartProblem::Kind::DataFolderNotWritable, folder.string(),
                        "the data folder " + folder.string() + " cannot be written"};
  }
  return std::nullopt;
}

std::optional<StartProblem> CheckCatalogue(const std::string& given,
                                           std::shared_ptr<const engine::AssetManifestFile>* read) {
  std::string location = given;
  if (location.rfind("file://", 0) == 0) location = location.substr(7);
  if (IsRemoteCatalogue(location)) return std::nullopt;
  std::error_code ec;
  const fs::path local = location;
  // A folder stands for the manifest.json inside it, and any other path is taken as the manifest
  // itself. A path that does not exist therefore ends as ContentMissing just below.
  const fs::path manifest = fs::is_directory(local, ec) ? local / "manifest.json" : local;
  if (!fs::exists(manifest, ec)) {
    return StartProblem{StartProblem::Kind::ContentMissing, given,
                        "no content catalogue at " + given + " (" + manifest.string() + " is missing)"};
  }
  // Taken before the file is read, so that a change made while it is read is seen by whoever takes the
  // manifest as read.
  std::error_code sizeError;
  std::error_code timeError;
  const std::uintmax_t size = fs::file_size(manifest, sizeError);
  const fs::file_time_type modified = fs::last_write_time(manifest, timeError);
  std::string text;
  if (!engine::ResolvesInside(manifest.parent_path(), manifest)) {
    return StartProblem{StartProblem::Kind::ContentUnreadable, given,
                        "the content catalogue at " + given + " cannot be read (" + manifest.string() +
                            " leads outside its folder)"};
  }
  // A directory that happens to be named manifest.json exists but is not a regular file, so it
  // counts as unreadable rather than missing.
  if (!fs::is_regular_file(manifest, ec) || !engine::ReadWholeFile(manifest, text)) {
    return StartProblem{StartProblem::Kind::ContentUnreadable, given,
                        "the content catalogue at " + given + " cannot be read (" + manifest.string() + ")"};
  }
  std::string error;
  std::optional<engine::AssetManifest> parsed = engine::AssetManifest::Parse(text, error);
  if (!parsed) {
    return StartProblem{
        StartProblem::Kind::ContentUnreadable, given,
        "the content catalogue at " + given + " is damaged (" + manifest.string() + ": " + error + ")"};
  }
  // The manifest is handed over only when its size and time are known and the text read has that
  // same size. Otherwise the check still passes, and the caller simply gets no manifest.
  if (read != nullptr && !sizeError && !timeError && text.size() == size) {
    *read = std::make_shared<const engine::AssetManifestFile>(engine::AssetManifestFile{
        manifest, size, modified, std::make_shared<const engine::AssetManifest>(std::move(*parsed))});
  }
  return std::nullopt;
}

}  // namespace

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test.
bool IsRemoteCatalogue(const std::string& location) {
  return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}

std::optional<StartProblem> CheckStart(const AppOptions& options,
                                       std::shared_ptr<const engine::AssetManifestFile>* manifest,
                                       std::optional<engine::FileLock>* folderLock) {
  // Cleared first, so a result from an earlier check never survives a problem found now.
  if (manifest != nullptr) manifest->reset();
  if (auto problem = CheckDataFolder(options.dataFolder, folderLock)) return problem;
  return CheckCatalogue(options.contentLocation, manifest);
}

}  // namespace Tavol_Utils
