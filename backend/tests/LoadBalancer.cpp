/*
 * Puts a haproxy child process in front of several server ports on loopback. Start writes the
 * configuration, forks and execs haproxy on it, then polls GET / through the balancer until it
 * answers 200. The child's pid in pid_ links Start to the destructor: while it is above zero there
 * is a process to stop and reap.
 */
#include "backend/tests/LoadBalancer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace backendtest {

// The port field is left at zero, so bind lets the kernel choose and getsockname reads the choice
// back. The socket is closed before returning, so the port is not reserved; 0 means that bind or
// getsockname failed.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string LoadBalancer::Program() {
  for (const char* path : {"/usr/sbin/haproxy", "/usr/bin/haproxy", "/usr/local/sbin/haproxy"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

LoadBalancer::~LoadBalancer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting after SIGTERM reaps the child, so no zombie stays behind.
    waitpid(pid_, &status, 0);
  }
}

bool LoadBalancer::Start(const std::vector<int>& instancePorts, const std::filesystem::path& folder,
                         std::string& error) {
  const std::string program = Program();
  if (program.empty()) return error = "haproxy is not installed (scripts/install-deps.sh)", false;
  port_ = FreePort();
  const auto config = folder / "haproxy.cfg";
  {
    // The block closes the stream before the fork, so haproxy reads a fully flushed file.
    std::ofstream out(config);
    // The same settings as deploy/haproxy.cfg, with quick health checks so that a test sees them act, and
    // fewer connections to each instance than its 16 threads.
    out << "global\n  maxconn 4096\n"
           "defaults\n  mode http\n  timeout connect 1s\n  timeout client 30s\n  timeout server 30s\n"
           "  timeout queue 10s\n  option forwardfor\n  option redispatch\n  retries 3\n"
           "  retry-on conn-failure\n"
           "frontend game\n  bind 127.0.0.1:"
        << port_
        << "\n  default_backend instances\n"
           "backend instances\n  balance roundrobin\n  option httpchk GET /\n"
           "  http-check expect status 200\n";
    // Ports {4001, 4002} become servers i1 on 4001 and i2 on 4002.
    for (std::size_t i = 0; i < instancePorts.size(); ++i) {
      out << "  server i" << i + 1 << " 127.0.0.1:" << instancePorts[i]
          << " check inter 200ms fall 1 rise 1 maxconn 12\n";
    }
  }
  const std::string log = (folder / "haproxy.log").string();
  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // With -db haproxy stays in the foreground, so pid_ is the process to signal and wait for.
    execl(program.c_str(), program.c_str(), "-db", "-f", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ready once the probe answers through it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped here; resetting pid_ keeps the destructor from signalling a
      // number the system may have reused.
      pid_ = -1;
      std::ifstream in(log);
      error = "haproxy exited: " + std::string(std::istreambuf_iterator<char>(in), {});
      return false;
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(0, 200000);
    if (auto r = client.Get("/"); r && r->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "haproxy did not answer on port " + std::to_string(port_);
  return false;
}

}  // namespace backendtest
