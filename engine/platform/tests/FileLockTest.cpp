#include "engine/platform/FileLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "tests/support/TempDir.h"

namespace {

using engine::FileLock;

TEST(FileLock, OneHolderAtATimeAndTheNextTakesItOnceItIsLetGo) {
  testsupport::TempDir dir;
  const auto file = dir / "folder.lock";
  std::optional<FileLock> first(std::in_place, file);
  ASSERT_EQ(first->state(), FileLock::State::Held) << first->error();
  FileLock second(file);
  EXPECT_EQ(second.state(), FileLock::State::Busy);
  EXPECT_EQ(second.holderPid(), static_cast<long>(::getpid()));
  // Moved, the lock stays held by the new owner and the old object lets nothing go.
  FileLock moved = std::move(*first);
  first.reset();
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(FileLock(file).state(), FileLock::State::Busy);
  moved = FileLock(dir / "other.lock");  // assigning lets the first lock go
  EXPECT_TRUE(moved.held());
  FileLock third(file);
  EXPECT_TRUE(third.held());
  EXPECT_TRUE(std::filesystem::exists(file));  // the file stays for the next holder
}

// Another process holds the lock until it is killed: the system lets it go without any clean-up.
TEST(FileLock, AnotherProcessHoldsItUntilItIsKilled) {
  testsupport::TempDir dir;
  const auto file = dir / "folder.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    FileLock lock(file);
    const char held = lock.held() ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  EXPECT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(held, 'y');
  FileLock busy(file);
  EXPECT_EQ(busy.state(), FileLock::State::Busy);
  EXPECT_EQ(busy.holderPid(), static_cast<long>(child));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  FileLock after(file);
  EXPECT_TRUE(after.held());
}

TEST(FileLock, AFileThatCannotBeMadeSaysWhy) {
  testsupport::TempDir dir;
  FileLock lock(dir / "missing" / "folder.lock");
  EXPECT_EQ(lock.state(), FileLock::State::Failed);
  EXPECT_FALSE(lock.error().empty());
}

}  // namespace
