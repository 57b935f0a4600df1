#pragma once

#include <filesystem>
#include <string>

namespace engine {

// An advisory lock (flock) on one file, held while the object lives: two processes that take it on the
// same file never hold it at once, and the system lets it go when the holder ends, even when killed. The
// file is made when missing and never removed (removing it would let a third process lock a new file
// while the second still waits on the old one). The holder writes its process id into the file, so a
// process that finds the lock taken can name who holds it.
// Two objects of one process on the same file exclude each other as two processes do.
class FileLock {
 public:
  enum class State {
    Held,    // this object holds the lock
    Busy,    // another holder has it
    Failed,  // the file cannot be opened or locked (see error())
  };

  // Tries once, without waiting.
  explicit FileLock(std::filesystem::path file);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  const std::filesystem::path& file() const { return file_; }
  // Why the lock could not be taken, for State::Failed.
  const std::string& error() const { return error_; }
  // For State::Busy: the process id the holder wrote into the file, 0 when it cannot be read.
  long holderPid() const { return holderPid_; }

 private:
  void Release();

  std::filesystem::path file_;
  int fd_ = -1;
  State state_ = State::Failed;
  std::string error_;
  long holderPid_ = 0;
};

}  // namespace engine
