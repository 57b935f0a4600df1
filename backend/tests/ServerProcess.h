#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace backendtest {

// The real tavol-server program, started by a test: standard output is read up to the
// "listening on URL" line; standard error goes to a file.
class ServerProcess {
 public:
  // The build's tavol-server, or another build's program (benchmarks compare two).
  ServerProcess() = default;
  explicit ServerProcess(std::string program) : program_(std::move(program)) {}
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // False when the program exits or prints no listening line within the time.
  bool Start(const std::vector<std::string>& args, const std::string& errFile);
  const std::string& url() const { return url_; }
  int port() const;
  // Sends the signal and waits for the exit; returns the exit status (128 + signal when killed).
  int StopWith(int signal);

 private:
  std::string program_ = TAVOL_SERVER_EXECUTABLE;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string url_;
};

// Runs the program to its end with `input` on standard input; returns the exit status and its output.
int RunProgram(const std::vector<std::string>& args, const std::string& input, std::string& out,
               std::string& err);
// The same with another program.
int RunProgramAt(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                 std::string& out, std::string& err);

}  // namespace backendtest
