/*
 * Runs the game as a child process through the shell and checks the picture files it leaves
 * behind. RunTavolScript builds one quoted command line, blocks until the process ends and reads
 * the log back; ExpectShots is for afterwards, when the pictures exist.
 */
#include "tests/support/TavolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/Files.h"

namespace testsupport {

TavolRun RunTavolScript(const std::filesystem::path& executable, const std::filesystem::path& script,
                        const std::filesystem::path& dir, const TavolRunOptions& options) {
  std::string command = "\"" + executable.string() + "\" --headless --time fast";
  if (!options.size.empty()) command += " --size " + options.size;
  command += " --data-dir \"" + (dir / "data").string() + "\" --script \"" + script.string() + "\"";
  if (!options.screenshots.empty()) command += " --screenshots \"" + options.screenshots.string() + "\"";
  if (!options.extraArguments.empty()) command += " " + options.extraArguments;
  const std::filesystem::path log = dir / options.logName;
  // The file redirect comes before 2>&1, so error output lands in the same log.
  command += " > \"" + log.string() + "\" 2>&1";
  TavolRun run;
  run.status = std::system(command.c_str());
  engine::ReadWholeFile(log, run.log);
  return run;
}

void ExpectShots(const std::filesystem::path& dir, const std::vector<std::string>& shots) {
  for (const std::string& shot : shots) {
    std::string png;
    // The assertion leaves the function, so a missing picture also ends the checks on those after
    // it.
    ASSERT_TRUE(engine::ReadWholeFile(dir / shot, png)) << shot;
    EXPECT_EQ(png.substr(1, 3), "PNG") << shot;
    if (const char* out = std::getenv("TAVOL_E2E_SHOTS_OUT")) {
      std::filesystem::copy_file(dir / shot, std::filesystem::path(out) / shot,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

}  // namespace testsupport
