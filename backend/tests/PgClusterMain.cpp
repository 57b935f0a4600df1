// Starts or removes the PostgreSQL cluster a test run shares:
//   tavol_pg_cluster start STATE   creates and starts a cluster, writes how to reach it to STATE
//   tavol_pg_cluster stop STATE    stops and removes the cluster STATE describes
// Without the PostgreSQL binaries, start succeeds with a note (the tests then skip) unless CI=true.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "backend/tests/PgCluster.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
    std::cerr << "usage: tavol_pg_cluster start|stop STATE\n";
    return 2;
  }
  const std::filesystem::path state = argv[2];
  std::string error;
  backendtest::PgCluster cluster;
  if (std::string(argv[1]) == "stop") {
    if (!cluster.Attach(state, error)) return 0;  // nothing was started
    cluster.Adopt();
    cluster.Remove();
    std::filesystem::remove(state);
    std::cout << "cluster removed\n";
    return 0;
  }
  // A cluster an interrupted run left behind goes first.
  if (backendtest::PgCluster stale; stale.Attach(state, error)) {
    stale.Adopt();
    stale.Remove();
  }
  std::filesystem::remove(state);
  error.clear();
  const char* ci = std::getenv("CI");
  if (!backendtest::PgCluster::FindBinaries() && !(ci && std::string(ci) == "true")) {
    std::cout << "PostgreSQL is not installed; the tests on the PostgreSQL store skip\n";
    return 0;
  }
  if (!cluster.Create(error) || !cluster.Save(state, error)) {
    std::cerr << "tavol_pg_cluster: " << error << "\n";
    return 1;
  }
  std::cout << "cluster on 127.0.0.1:" << cluster.port() << " in " << cluster.folder().string() << "\n";
  cluster.Detach();  // the stop command removes it
  return 0;
}
