// The real tavol executable in a real window: an X server of its own (Xvfb, on a display it picks), the
// window resized while a card is shown. The window path (SDL's X11 video, window events, presenting) is
// not the headless one, so this run proves that the layout follows a resized window: each screenshot has
// the new size, is the drawn screen (not the clear colour), and each dump passes the layout check.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/LayoutCheck.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

// An Xvfb server on a free display, stopped when this goes.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // -displayfd: the server takes the first free display and writes its number to the pipe.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2400x1600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::string number;
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      number.append(buffer, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool HaveXvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

TEST(TavolWindowE2E, LayoutFollowsTheWindowResizedWhileACardIsShown) {
  if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  }
  ASSERT_TRUE(HaveXvfb()) << "Xvfb is missing (scripts/install-deps.sh installs it)";
  const VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const testsupport::TempDir dir;
  const std::filesystem::path shots = dir / "shots";
  const std::string command = "DISPLAY=" + x.display() + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \"" +
                              TAVOL_E2E_EXECUTABLE + "\" --size 1280x800 --data-dir \"" +
                              (dir / "data").string() + "\" --script \"" + TAVOL_E2E_SCRIPTS +
                              "/resize_card.script\" --screenshots \"" + shots.string() + "\" > \"" +
                              (dir / "log.txt").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::string log;
  engine::ReadWholeFile(dir / "log.txt", log);
  ASSERT_EQ(status, 0) << log;
  // This X server has no GPU: OpenGL there is a rasteriser on the CPU, so the window draws in software
  // on its own surface (what changed only) rather than a whole frame through OpenGL each time.
  EXPECT_NE(log.find("[Render] Renderer: software"), std::string::npos) << log;

  struct Shot {
    const char* name;
    int width;
    int height;
  };
  for (const Shot& shot :
       {Shot{"first", 1280, 800}, Shot{"resized_4_3", 1024, 768}, Shot{"resized_wide", 1560, 720}}) {
    SCOPED_TRACE(shot.name);
    SDL_Surface* picture = IMG_Load((shots / (std::string(shot.name) + ".png")).string().c_str());
    ASSERT_NE(picture, nullptr) << IMG_GetError();
    EXPECT_EQ(picture->w, shot.width);
    EXPECT_EQ(picture->h, shot.height);
    // The drawn screen, not an empty or black window: many colours over a grid of samples.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_NE(rgba, nullptr);
    std::set<Uint32> colours;
    for (int gy = 0; gy < 40; ++gy) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgba->pixels) +
                                                        (gy * rgba->h / 40) * rgba->pitch);
      for (int gx = 0; gx < 40; ++gx) colours.insert(row[gx * rgba->w / 40]);
    }
    EXPECT_GT(colours.size(), 30u);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(picture);
    if (const char* keep = std::getenv("TAVOL_KEEP_SHOTS")) {
      std::error_code ec;
      std::filesystem::create_directories(keep, ec);
      std::filesystem::copy_file(shots / (std::string(shot.name) + ".png"),
                                 std::filesystem::path(keep) / (std::string(shot.name) + ".png"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }

    std::string text;
    ASSERT_TRUE(engine::ReadWholeFile(shots / (std::string(shot.name) + ".json"), text));
    const nlohmann::json dump = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    EXPECT_EQ(dump["window"], nlohmann::json::array({shot.width, shot.height}));
    const auto faults = engine::CheckLayout(dump);
    EXPECT_TRUE(faults.empty()) << engine::DescribeLayoutFaults(faults);
  }
}

}  // namespace
