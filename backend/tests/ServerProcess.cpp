/*
 * Starts the server program as a child for tests, or runs a program to its end and collects its
 * output. Both ways build an argument list, fork and exec, and turn the wait status into one
 * number. A ServerProcess holds the child's pid and the read end of its output pipe; Start must
 * return true before url() and port() mean anything, and StopWith or the destructor reaps the
 * child.
 */
#include "backend/tests/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace backendtest {

namespace {

// The pointers refer to the strings of `program` and `args`, so both must outlive the vector;
// execv needs the null at the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// As a shell reports it: an exit with 2 gives 2, death by SIGKILL (9) gives 128 + 9 = 137.
int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ServerProcess::~ServerProcess() {
  if (pid_ > 0) StopWith(SIGKILL);
  if (out_ >= 0) close(out_);
}

bool ServerProcess::Start(const std::vector<std::string>& args, const std::string& errFile) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  auto argv = Argv(program_, args);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeFds[1], 1);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (errFd >= 0) dup2(errFd, 2);
    close(pipeFds[0]);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers copied from the test process.
    _exit(127);
  }
  // While the parent kept its write end open, read would never report the end of the output after
  // the child exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(out_, &c, 1) != 1) return false;
    if (c == '\n') {
      const std::string prefix = "listening on ";
      if (line.rfind(prefix, 0) == 0) {
        url_ = line.substr(prefix.size());
        return true;
      }
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return false;
}

int ServerProcess::port() const {
  const auto colon = url_.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(url_.c_str() + colon + 1);
}

int ServerProcess::StopWith(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor, or a second call, from signalling a pid that is already reaped.
  pid_ = -1;
  return ExitStatus(status);
}

int RunProgram(const std::vector<std::string>& args, const std::string& input, std::string& out,
               std::string& err) {
  return RunProgramAt(TAVOL_SERVER_EXECUTABLE, args, input, out, err);
}

int RunProgramAt(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                 std::string& out, std::string& err) {
  char outName[] = "/tmp/tavol-server-out-XXXXXX";
  char errName[] = "/tmp/tavol-server-err-XXXXXX";
  char inName[] = "/tmp/tavol-server-in-XXXXXX";
  const int outFd = mkstemp(outName), errFd = mkstemp(errName), inFd = mkstemp(inName);
  if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  // The child shares the file offset, which the write left at the end; without this it would read
  // no input.
  lseek(inFd, 0, SEEK_SET);
  auto argv = Argv(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto slurp = [](const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  out = slurp(outName);
  err = slurp(errName);
  for (int fd : {outFd, errFd, inFd}) close(fd);
  for (const char* name : {outName, errName, inName}) unlink(name);
  return ExitStatus(status);
}

}  // namespace backendtest
