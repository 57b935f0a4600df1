#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace backendtest {

// A throwaway PostgreSQL cluster for tests: initdb in a fresh temporary folder, listening on 127.0.0.1 only
// (no unix socket), a random superuser password, started and stopped with pg_ctl. PostgreSQL refuses to run
// as root, so when the tests run as root the folder belongs to "nobody" and the server programs run as that
// user. The owner of the object removes the cluster (stopped first) on destruction; a cluster attached from
// a state file is left to its owner.
class PgCluster {
 public:
  PgCluster() = default;
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // The folder with initdb, pg_ctl and postgres: $TAVOL_PG_BINDIR, the newest /usr/lib/postgresql/*/bin,
  // or none.
  static std::optional<std::filesystem::path> FindBinaries();

  // Creates and starts a new cluster; false with the reason (and the server's log) on failure.
  bool Create(std::string& error);
  // Stops the server (open connections are closed) and starts it again on the same folder and port.
  bool Stop(std::string& error);
  bool Start(std::string& error);
  // Stops the server and removes the folder.
  void Remove();

  // Writes what another process needs to connect (and to remove the cluster) / reads it back.
  bool Save(const std::filesystem::path& file, std::string& error) const;
  bool Attach(const std::filesystem::path& file, std::string& error);
  // Takes over removal of an attached cluster (the stop command of a shared cluster) / hands it over
  // (the start command, whose cluster outlives it).
  void Adopt() { owned_ = true; }
  void Detach() { owned_ = false; }

  // A URL for a database of the cluster, with the superuser's password in it.
  std::string Url(const std::string& database) const;
  int port() const { return port_; }
  const std::string& password() const { return password_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  // Runs a program of the cluster's binaries (as the unprivileged user when root); returns its exit status.
  int RunTool(const std::string& tool, const std::vector<std::string>& args,
              const std::string& outFile) const;
  std::string ServerLog() const;

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  int port_ = 0;
  std::string password_;
  bool owned_ = false;
  bool running_ = false;
};

}  // namespace backendtest
