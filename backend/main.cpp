// tavol-server: the game's REST and content server, and its administration commands.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <iostream>
#include <thread>

#include "backend/ServerMain.h"

int main(int argc, char** argv) {
  // SIGTERM and SIGINT end the server gracefully: a thread of its own waits for them and stops the
  // server, which lets the requests in flight finish.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::thread([stopSignals] {
    int received = 0;
    while (sigwait(&stopSignals, &received) == 0) tavol_backend::RequestStop();
  }).detach();

  // Every open connection is a descriptor: allow as many as the system lets this process have.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::vector<std::string> args(argv, argv + argc);
  return tavol_backend::ServerMain(args, std::cout, std::cerr, std::cin);
}
