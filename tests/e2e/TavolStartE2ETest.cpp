// Starts the real tavol executable headless on virtual time with the bundled catalogue, waits for the start
// screen's status line to reach the "let's start" text of the catalogue's global table, and takes a
// screenshot of it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

// The Spanish text of a text id in the built catalogue's global table; empty when it cannot be read.
std::string GlobalText(const std::filesystem::path& catalogue, const std::string& id) {
  std::string manifestText;
  if (!engine::ReadWholeFile(catalogue / "manifest.json", manifestText)) return {};
  const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("assets")) return {};
  for (const nlohmann::json& asset : manifest["assets"]) {
    if (asset.value("key", "") != "translations/global") continue;
    std::string tableText;
    if (!engine::ReadWholeFile(catalogue / asset.value("file", ""), tableText)) return {};
    const nlohmann::json table = nlohmann::json::parse(tableText, nullptr, false);
    if (!table.is_object()) return {};
    for (const nlohmann::json& entry : table.value("listTranslations", nlohmann::json::array())) {
      if (entry.value("idLocalizedText", "") != id) continue;
      for (const nlohmann::json& translation : entry.value("translations", nlohmann::json::array())) {
        if (translation.value("language", "") == "Esp") return translation.value("translatedText", "");
      }
    }
  }
  return {};
}

TEST(TavolStartE2E, StatusReachesLetsStartAndTheScreenIsDrawn) {
  const std::filesystem::path catalogue = TAVOL_E2E_CATALOGUE;
  if (!std::filesystem::exists(catalogue / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << catalogue;
  }
  const std::string empezamos = GlobalText(catalogue, "VARIOS_EMPEZAMOS");
  ASSERT_FALSE(empezamos.empty());

  testsupport::TempDir dir;
  const std::filesystem::path script = dir / "start.txt";
  {
    std::ofstream out(script);
    out << "wait-text Start/SafeArea/StatusPanel/TxtStatus \"" << empezamos << "...\" 30\n"
        << "expect-inactive SceneLoadManager/FadeCover\n"
        << "screenshot start.png\n"
        << "quit\n";
  }
  const std::string command = std::string("\"") + TAVOL_E2E_EXECUTABLE + "\" --headless --time fast" +
                              " --data-dir \"" + (dir / "data").string() + "\" --script \"" +
                              script.string() + "\" --screenshots \"" + dir.path().string() + "\" > \"" +
                              (dir / "log.txt").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::string log;
  engine::ReadWholeFile(dir / "log.txt", log);
  ASSERT_EQ(status, 0) << log;

  std::string png;
  ASSERT_TRUE(engine::ReadWholeFile(dir / "start.png", png)) << log;
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Every manager came up one after another before the status changed.
  for (const char* line : {"AppManager cargado.", "StorageManager cargado.", "UserManager cargado.",
                           "RobotManager cargado.", "SynchroManager cargado."}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

}  // namespace
