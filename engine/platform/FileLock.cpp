#include "engine/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace engine {
namespace {

long ReadPid(int fd) {
  char text[32] = {};
  const ssize_t read = ::pread(fd, text, sizeof(text) - 1, 0);
  if (read <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < read && text[i] >= '0' && text[i] <= '9'; ++i) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > 1'000'000'000L) return 0;
  }
  return pid;
}

void WritePid(int fd) {
  const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    // Only a hint for whoever finds the lock taken: a failed write changes nothing else.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

FileLock::FileLock(std::filesystem::path file) : file_(std::move(file)) {
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file of another user that this one may only read still takes the lock (without the id).
  const bool readOnly =
      fd_ < 0 && errno == EACCES && (fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC)) >= 0;
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::Held;
    if (!readOnly) WritePid(fd_);
    return;
  }
  if (errno == EWOULDBLOCK) {
    state_ = State::Busy;
    holderPid_ = ReadPid(fd_);
  } else {
    error_ = std::strerror(errno);
  }
  ::close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)),
      fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::Failed)),
      error_(std::move(other.error_)),
      holderPid_(other.holderPid_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::move(other.file_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::Failed);
    error_ = std::move(other.error_);
    holderPid_ = other.holderPid_;
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // The holder's id goes with the lock, so a stale number is never read as a live holder.
  if (state_ == State::Held && ::ftruncate(fd_, 0) != 0) {
    // Nothing to do: the number left behind is read only while someone holds the lock again.
  }
  ::close(fd_);  // closing the only descriptor lets the lock go
  fd_ = -1;
}

}  // namespace engine
