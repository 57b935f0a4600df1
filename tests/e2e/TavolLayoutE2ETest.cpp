// The layout of every screen the end-to-end scripts reach, at every supported window shape: the real
// tavol executable runs the scripts in tests/e2e/layout headless on virtual time at each size, each
// script dumps the object tree at each screen it reaches, and every dump goes through the layout check
// (controls and texts inside the screen and its safe area, no text cut or spilling, no word broken across
// lines, no text below the readable size, no bars of clear colour at the window's edges, no two controls
// on top of each other unless built to be). A failure names the dump, the objects and the rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/LayoutCheck.h"
#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"

namespace {

struct Size {
  int width;
  int height;
  const char* safeArea = nullptr;  // insets "L,T,R,B" in pixels, as a phone with a notch reports them
};

// 4:3, 16:10, 16:9, a 19.5:9 phone, 21:9, the large 4:3 tablet, a portrait window, a square one and one
// wider than 21:9 (both beyond the layout's aspect limits), and the phone with a notch on the left and a
// gesture bar below.
const Size kSizes[] = {{1024, 768},  {1280, 800}, {1920, 1080}, {2340, 1080}, {2560, 1080},
                       {2732, 2048}, {800, 1280}, {1000, 1000}, {1600, 600},  {2340, 1080, "96,0,0,40"}};
const char* const kScripts[] = {"start.script",       "card_kinds.script", "prize.script", "game_over.script",
                                "left_handed.script", "back_key.script",   "home.script",  "account.script",
                                "players.script",     "text_fit.script"};

class TavolLayoutE2E : public ::testing::TestWithParam<std::tuple<const char*, Size>> {};

TEST_P(TavolLayoutE2E, EveryScreenReachedLaysOutClean) {
  if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  }
  const auto [script, size] = GetParam();
  const testsupport::TempDir dir;
  const std::filesystem::path shots = dir / "shots";
  const testsupport::TavolRun run = testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script, dir.path(),
      {std::to_string(size.width) + "x" + std::to_string(size.height), shots,
       size.safeArea != nullptr ? std::string("--safe-area ") + size.safeArea : std::string()});
  ASSERT_EQ(run.status, 0) << run.log;

  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) {
    if (entry.path().extension() == ".json") dumps.push_back(entry.path());
  }
  std::sort(dumps.begin(), dumps.end());
  ASSERT_FALSE(dumps.empty()) << "the script dumped no screen";
  for (const auto& file : dumps) {
    std::string text;
    ASSERT_TRUE(engine::ReadWholeFile(file, text)) << file;
    const nlohmann::json dump = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(dump.is_discarded()) << file;
    const std::vector<engine::LayoutFault> faults = engine::CheckLayout(dump);
    EXPECT_TRUE(faults.empty()) << file.filename().string() << " at " << size.width << "x" << size.height
                                << ":\n"
                                << engine::DescribeLayoutFaults(faults);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, TavolLayoutE2E,
                         ::testing::Combine(::testing::ValuesIn(kScripts), ::testing::ValuesIn(kSizes)),
                         [](const auto& param) {
                           std::string name = std::get<0>(param.param);
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '_');
                           const Size size = std::get<1>(param.param);
                           return name + "_" + std::to_string(size.width) + "x" +
                                  std::to_string(size.height) + (size.safeArea != nullptr ? "_notch" : "");
                         });

}  // namespace
