/*
 * Creates, starts, stops and deletes a throwaway PostgreSQL cluster in a temporary folder. Create
 * finds the binaries, prepares the folder and password, runs initdb, appends the settings and
 * calls Start; the PostgreSQL programs all run through RunTool, which gives up root first. Save
 * writes what another process needs to reach the cluster, and Attach reads it back there. owned_
 * separates the two sides: only the object that created the folder removes it on destruction.
 */
#include "backend/tests/PgCluster.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace backendtest {

namespace {

// The unprivileged user the server programs run as when the tests run as root.
struct RunAs {
  bool drop = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// initdb and the server refuse to run as root, hence the switch to "nobody". For any other user,
// or where "nobody" does not exist, drop stays false and the tools run as the caller.
RunAs Unprivileged() {
  RunAs r;
  if (::geteuid() != 0) return r;
  if (const passwd* pw = ::getpwnam("nobody")) {
    r.drop = true;
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
  }
  return r;
}

// A port on 127.0.0.1 that is free now (the kernel's choice); a clash at start is retried with another.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int port = 0;
  socklen_t size = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Gives two digits per byte, so RandomHex(16) is 32 characters long. A byte 0xa7 is split into 10
// and 7 and written as "a7".
std::string RandomHex(int bytes) {
  std::random_device device;
  std::ostringstream out;
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < bytes; ++i) {
    const unsigned v = device() & 0xffu;
    out << digits[v >> 4] << digits[v & 15];
  }
  return out.str();
}

// A file that cannot be opened gives an empty string, so ServerLog also works before the server
// has written a log.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PgCluster::~PgCluster() {
  if (owned_) Remove();
}

std::optional<std::filesystem::path> PgCluster::FindBinaries() {
  auto usable = [](const std::filesystem::path& dir) {
    return ::access((dir / "initdb").c_str(), X_OK) == 0 && ::access((dir / "pg_ctl").c_str(), X_OK) == 0;
  };
  // A folder named in the environment is final: if it lacks the programs, the search fails instead
  // of falling back to the system folders.
  if (const char* env = std::getenv("TAVOL_PG_BINDIR"); env && *env) {
    if (usable(env)) return std::filesystem::path(env);
    return std::nullopt;
  }
  std::vector<std::pair<int, std::filesystem::path>> found;
  std::error_code ec;
  // With ec a missing folder ends the loop at once instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (usable(entry.path() / "bin")) found.emplace_back(std::stoi(name), entry.path() / "bin");
  }
  if (found.empty()) return std::nullopt;
  // Pairs compare by the version number first, so 16 wins over 9; as text "9" would come out
  // higher.
  return std::max_element(found.begin(), found.end())->second;
}

// Runs one PostgreSQL program to its end and returns its exit code, or -1 if the fork failed or a
// signal ended it. The child uses 126 when it cannot change user or folder and 127 when exec
// fails.
int PgCluster::RunTool(const std::string& tool, const std::vector<std::string>& args,
                       const std::string& outFile) const {
  const RunAs as = Unprivileged();
  const std::string program = (bin_ / tool).string();
  // Built before the fork, so the child does not have to allocate. The pointers refer to program
  // and args, which outlive the exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Opened before the privileges go, so the output file only has to be writable for the calling
    // user.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (as.drop) {
      // The order matters: after setuid the process may no longer change its groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) _exit(126);
    }
    // The caller's working folder may be closed to the unprivileged user, so the tool starts in
    // the cluster folder.
    if (::chdir(folder_.c_str()) != 0) _exit(126);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PgCluster::ServerLog() const {
  std::string text = Slurp(folder_ / "tools.log") + Slurp(folder_ / "server.log");
  // Keeps the last 4000 bytes. The server log comes second, so its end survives the cut.
  if (text.size() > 4000) text = text.substr(text.size() - 4000);
  return text;
}

bool PgCluster::Create(std::string& error) {
  const auto bin = FindBinaries();
  if (!bin) {
    error =
        "no PostgreSQL server binaries (initdb, pg_ctl) under /usr/lib/postgresql/*/bin or $TAVOL_PG_BINDIR";
    return false;
  }
  bin_ = *bin;
  std::string leaf = (std::filesystem::temp_directory_path() / "tavol-pg-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so leaf holds the real path afterwards.
  if (!::mkdtemp(leaf.data())) {
    error = "cannot create a temporary folder for the cluster";
    return false;
  }
  folder_ = leaf;
  // Set as soon as the folder exists, so the destructor also cleans up after any failure further
  // down.
  owned_ = true;
  const RunAs as = Unprivileged();
  if (as.drop && ::chown(folder_.c_str(), as.uid, as.gid) != 0) {
    error = "cannot hand the cluster folder to the unprivileged user";
    return false;
  }
  ::chmod(folder_.c_str(), 0700);

  password_ = RandomHex(16);
  const auto pwfile = folder_ / "password";
  { std::ofstream(pwfile) << password_ << "\n"; }
  ::chmod(pwfile.c_str(), 0600);
  if (as.drop && ::chown(pwfile.c_str(), as.uid, as.gid) != 0) {
    error = "cannot hand the password file to the unprivileged user";
    return false;
  }
  const int init = RunTool("initdb",
                           {"-D", (folder_ / "data").string(), "-U", "tavol", "--pwfile=" + pwfile.string(),
                            "-A", "scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
                           (folder_ / "tools.log").string());
  // The password is needed in the file only while initdb runs, so it goes whether or not that
  // succeeded.
  std::filesystem::remove(pwfile);
  if (init != 0) {
    error = "initdb failed:\n" + ServerLog();
    return false;
  }
  // Loopback only, no unix socket, and no fsync: the cluster only lives for one test run.
  {
    // Appended because PostgreSQL uses the last value when a setting occurs twice, so these lines
    // override the ones initdb wrote.
    std::ofstream conf(folder_ / "data" / "postgresql.conf", std::ios::app);
    conf << "\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = ''\nfsync = off\n"
            "synchronous_commit = off\nfull_page_writes = off\nmax_connections = 200\n"
            "shared_buffers = 32MB\nlog_min_messages = warning\n";
  }
  // Another program can take the port between the probe and the server's own bind, so each attempt
  // asks for a new one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    if (port_ != 0 && Start(error)) return true;
  }
  return false;
}

// With -w pg_ctl returns only when the server is ready or 60 seconds have passed. The port goes in
// through -o, so a retry needs no change to the configuration file.
bool PgCluster::Start(std::string& error) {
  const int status = RunTool("pg_ctl",
                             {"start", "-w", "-t", "60", "-D", (folder_ / "data").string(), "-l",
                              (folder_ / "server.log").string(), "-o", "-p " + std::to_string(port_)},
                             (folder_ / "tools.log").string());
  running_ = status == 0;
  if (!running_) error = "pg_ctl start failed:\n" + ServerLog();
  return running_;
}

bool PgCluster::Stop(std::string& error) {
  const int status =
      RunTool("pg_ctl", {"stop", "-w", "-t", "60", "-m", "fast", "-D", (folder_ / "data").string()},
              (folder_ / "tools.log").string());
  // On failure running_ stays true, as the server may still be up.
  if (status != 0) {
    error = "pg_ctl stop failed:\n" + ServerLog();
    return false;
  }
  running_ = false;
  return true;
}

void PgCluster::Remove() {
  if (folder_.empty()) return;
  // Asks the pid file rather than running_, so a server that came up after pg_ctl gave up waiting
  // is stopped too. Immediate mode skips the shutdown checkpoint, which is pointless for data
  // about to be deleted.
  if (std::filesystem::exists(folder_ / "data" / "postmaster.pid")) {
    RunTool("pg_ctl", {"stop", "-w", "-t", "60", "-m", "immediate", "-D", (folder_ / "data").string()},
            "/dev/null");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
  owned_ = false;
  running_ = false;
}

bool PgCluster::Save(const std::filesystem::path& file, std::string& error) const {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  // Four lines in the order Attach reads them: binaries, folder, port, password.
  out << bin_.string() << "\n" << folder_.string() << "\n" << port_ << "\n" << password_ << "\n";
  out.close();
  // Checked after close, so an error in the final flush counts as well.
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  ::chmod(file.c_str(), 0600);
  return true;
}

bool PgCluster::Attach(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  std::string bin, folder, port;
  if (!std::getline(in, bin) || !std::getline(in, folder) || !std::getline(in, port) ||
      !std::getline(in, password_)) {
    error = "no cluster described in " + file.string() + " (was the cluster set-up test run?)";
    return false;
  }
  bin_ = bin;
  folder_ = folder;
  port_ = std::atoi(port.c_str());
  // The creating process keeps the duty to remove the cluster; this object's destructor leaves it
  // running.
  owned_ = false;
  running_ = true;
  // atoi gives 0 for text that is not a number, which is reported as failure.
  return port_ > 0;
}

// The generated password is plain hex, so it needs no escaping in the URL; the database name is
// inserted as given.
std::string PgCluster::Url(const std::string& database) const {
  return "postgresql://tavol:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

}  // namespace backendtest
