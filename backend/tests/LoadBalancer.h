#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace backendtest {

// A free TCP port on 127.0.0.1 at the time of the call (for programs that need a port number up front).
int FreePort();

// haproxy in front of server instances on loopback, as in the deployment example: round robin, the status
// probe as health check, a connection that an instance refuses sent to the other one. Stopped and its
// files removed on destruction.
class LoadBalancer {
 public:
  LoadBalancer() = default;
  ~LoadBalancer();
  LoadBalancer(const LoadBalancer&) = delete;
  LoadBalancer& operator=(const LoadBalancer&) = delete;

  // The haproxy program, or empty when it is not installed.
  static std::string Program();
  // Writes the configuration into `folder` and starts haproxy; false with `error` set when it does not
  // answer the status probe within the time.
  bool Start(const std::vector<int>& instancePorts, const std::filesystem::path& folder, std::string& error);
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace backendtest
