#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppRegistration.h"
#include "engine/platform/FileLock.h"

namespace Tavol_Utils {

// What keeps the game from starting, found before any screen or manager is built: without a catalogue
// there is nothing to show (no texts, pictures or players), and without a data folder it can write to
// nothing the child does could be kept.
struct StartProblem {
  enum class Kind {
    ContentMissing,         // no catalogue (manifest) at the given place
    ContentUnreadable,      // a manifest that cannot be read or is damaged
    DataFolderNotWritable,  // the data folder cannot be created or written
    ContentUnreachable,     // a catalogue on a server that cannot be reached, with no copy kept
    DataFolderInUse,        // another copy of the game runs on the same data folder
  };
  Kind kind = Kind::ContentMissing;
  // The catalogue's location or the data folder, as given.
  std::string where;
  // One line for the console, in the words of the other command-line messages.
  std::string reason;
};

// The file in the data folder whose lock (engine::FileLock) makes one process at a time the folder's
// owner: two copies of the game on one folder would build, read and write one database at once.
inline constexpr const char* kDataFolderLockFile = "tavol.lock";

// Checks the data folder (created when missing, then written to and cleaned) and, when the catalogue is
// local (a folder, a manifest file or a file:// address), that its manifest is there, readable and whole.
// A catalogue on a server is checked when it is opened. None when the game can start. With `manifest`,
// a local catalogue's manifest is given there as read (none for a catalogue on a server or a problem).
// With `folderLock`, the data folder's lock is taken there too, unless it already holds it; when another
// process holds it the problem is DataFolderInUse (logged, with the holder's process id) and nothing in
// the folder is touched.
std::optional<StartProblem> CheckStart(const AppOptions& options,
                                       std::shared_ptr<const engine::AssetManifestFile>* manifest = nullptr,
                                       std::optional<engine::FileLock>* folderLock = nullptr);

// True for a catalogue on a server (http:// or https://): whether it opens is known only once its server
// has answered (or a copy of its manifest kept from an earlier run has been read).
bool IsRemoteCatalogue(const std::string& location);

}  // namespace Tavol_Utils
