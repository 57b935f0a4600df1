#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Platform.h"
#include "tests/support/TempDir.h"

namespace {

// PATH set to one folder for the test's life.
class PathOf {
 public:
  explicit PathOf(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~PathOf() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  PathOf(const PathOf&) = delete;
  PathOf& operator=(const PathOf&) = delete;

 private:
  std::optional<std::string> old_;
};

// Whether this process has any child, running or ended and not reaped (a zombie).
bool HasChildren() {
  int status = 0;
  const pid_t pid = ::waitpid(-1, &status, WNOHANG);
  return !(pid < 0 && errno == ECHILD);
}

// A stand-in for xdg-open that writes the address it was given, then stays a moment, as the real one
// does while it hands the page to the browser.
void FakeXdgOpen(const std::filesystem::path& folder, const std::filesystem::path& record) {
  const auto program = folder / "xdg-open";
  std::ofstream(program) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s' \"$1\" > '" << record.string()
                         << ".part'\nmv '" << record.string() << ".part' '" << record.string()
                         << "'\nexec sleep 0.3\n";
  ::chmod(program.c_str(), 0755);
}

TEST(OpenUrl, TheBrowserGetsTheAddressAsOneArgumentAndNoChildIsLeftBehind) {
  ASSERT_FALSE(HasChildren());
  testsupport::TempDir dir;
  const auto record = dir / "opened.txt";
  FakeXdgOpen(dir.path(), record);
  const std::string url = "https://example.org/web/privacidad?a=1&b=\"dos tres\";$(echo no)`x`";
  {
    PathOf path(dir.path());
    engine::Platform platform;
    platform.OpenURL(url);
    EXPECT_FALSE(HasChildren());  // neither a running child to wait for nor a zombie
  }
  std::string opened;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!engine::ReadWholeFile(record, opened) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(opened, url);
  EXPECT_FALSE(HasChildren());
}

TEST(OpenUrl, WithoutXdgOpenItSaysSoAndLeavesNoChild) {
  testsupport::TempDir dir;  // an empty PATH folder: no xdg-open
  engine::LogCapture log;
  {
    PathOf path(dir.path());
    engine::Platform platform;
    platform.OpenURL("https://example.org/");
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "No se ha podido abrir el navegador"));
  EXPECT_FALSE(HasChildren());
}

}  // namespace
