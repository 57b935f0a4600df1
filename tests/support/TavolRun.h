#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// How one run of the game's executable went: its exit status and everything it printed.
struct TavolRun {
  int status = -1;
  std::string log;
};

// What a run is given besides the script.
struct TavolRunOptions {
  std::string size;                   // "WxH"; empty: the program's own default
  std::filesystem::path screenshots;  // screenshots and dumps; empty: none asked for
  std::string extraArguments;         // appended to the command line as they stand
  std::string logName = "log.txt";    // in `dir`
};

// Runs the game's executable headless on virtual time with a script file, its data in `dir`/data, and
// waits for it to end. The output goes to `dir`/`options.logName` and comes back in the answer.
TavolRun RunTavolScript(const std::filesystem::path& executable, const std::filesystem::path& script,
                        const std::filesystem::path& dir, const TavolRunOptions& options = {});

// Each screenshot named is a PNG file in `dir`; with TAVOL_E2E_SHOTS_OUT set, each is also copied into
// that folder (the documentation's pictures).
void ExpectShots(const std::filesystem::path& dir, const std::vector<std::string>& shots);

}  // namespace testsupport
