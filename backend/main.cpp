// tavol-server: the game's REST and content server, and its administration commands.
#include <pthread.h>
#include <signal.h>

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

  std::vector<std::string> args(argv, argv + argc);
  return tavol_backend::ServerMain(args, std::cout, std::cerr, std::cin);
}
