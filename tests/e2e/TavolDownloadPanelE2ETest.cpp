// Drives the content download panel of the real tavol executable, headless on virtual time with the
// bundled catalogue: a download confirmed by a tap runs to the end and marks the premium group as
// downloaded; cancelling, on the confirmation or during the download, marks nothing. Each run starts from
// an empty data folder, so the premium group is always still to download. The panel opens on the start
// screen as soon as the managers are up, and each run ends before the start screen moves on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kMarkedLine = "Assets premium marcados como descargados";

using ScriptRun = testsupport::TavolRun;

ScriptRun RunScript(const testsupport::TempDir& dir, const std::string& script) {
  return testsupport::RunTavolScript(TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script,
                                     dir.path(), {.screenshots = dir.path()});
}

std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
    ++count;
  return count;
}

class TavolDownloadPanelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  testsupport::TempDir dir;
};

TEST_F(TavolDownloadPanelE2E, ConfirmedDownloadRunsToTheEndAndMarksThePremiumGroup) {
  const ScriptRun run = RunScript(dir, "download_premium.script");
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(Count(run.log, kMarkedLine), 1u) << run.log;
  for (const char* shot : {"download-confirmation.png", "download-progress.png"}) {
    std::string png;
    ASSERT_TRUE(engine::ReadWholeFile(dir / shot, png)) << shot;
    EXPECT_GT(png.size(), 1000u) << shot;
    EXPECT_EQ(png.substr(1, 3), "PNG") << shot;
    // Regenerating the documentation pictures: TAVOL_E2E_SHOTS_OUT names the folder to copy them to.
    if (const char* out = std::getenv("TAVOL_E2E_SHOTS_OUT")) {
      std::filesystem::copy_file(dir / shot, std::filesystem::path(out) / shot,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  // The files of the group are in the device's cache now.
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "asset-cache")) << run.log;
}

// Both ways of cancelling end with no completion and nothing marked; each is a run of its own.
TEST_F(TavolDownloadPanelE2E, CancellingOnTheConfirmationOrDuringTheDownloadMarksNothing) {
  for (const char* script : {"cancel_confirmation.script", "cancel_download.script"}) {
    const testsupport::TempDir runDir;
    const ScriptRun run = RunScript(runDir, script);
    EXPECT_EQ(run.status, 0) << script << "\n" << run.log;
    EXPECT_EQ(Count(run.log, kMarkedLine), 0u) << script << "\n" << run.log;
  }
}

}  // namespace
