#pragma once

// A classroom of school tablets against one real tavol-server: the server set up as a school has it (a
// project, schools of students made with the admin commands, a catalogue under /content/), and devices
// that each use the server as the game does when a lesson starts, with their own HTTP clients configured
// as the game configures them. Shared by the classroom tests and the classroom benchmark.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "engine/net/HttpClient.h"

namespace classroom {

// One student made by "admin create-students".
struct Student {
  std::string code;  // what the child types on the tablet
  std::string id;    // the server's id, which "fenda/login" answers
  std::string name;
};

// A media file of the catalogue, with its size.
struct ContentFile {
  std::string path;  // under /content/
  std::uint64_t size = 0;
};

// The real server program on a fresh database in `folder`: the store under test (TestDatabase), project
// "aula", the students in schools of 30, and a catalogue with a few picture-sized files beside the test
// catalogue's definitions.
class ClassroomServer {
 public:
  // `program`: the server executable (the build's by default); `extraArgs` go to the serving command.
  ClassroomServer(std::filesystem::path folder, std::string program = TAVOL_SERVER_EXECUTABLE);
  ~ClassroomServer();
  ClassroomServer(const ClassroomServer&) = delete;
  ClassroomServer& operator=(const ClassroomServer&) = delete;

  // False with the reason in `error`.
  bool Start(int students, std::string& error, const std::vector<std::string>& extraArgs = {});
  // SIGTERM and the exit status (0: a clean stop); -1 when not running.
  int Stop();

  const backendtest::TestDatabase& database() const { return *database_; }
  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT/"
  int port() const { return port_; }
  const std::string& project() const { return project_; }
  const std::vector<Student>& students() const { return students_; }
  const std::vector<ContentFile>& media() const { return media_; }
  // Files the catalogue's manifest lists (what a device downloads after the manifest).
  std::size_t contentFiles() const { return contentFiles_; }
  std::filesystem::path errorLog() const { return folder_ / "server.log"; }

 private:
  bool Admin(const std::vector<std::string>& args, std::string& out, std::string& error) const;

  std::filesystem::path folder_;
  std::string program_;
  std::unique_ptr<backendtest::TestDatabase> database_;
  std::unique_ptr<backendtest::ServerProcess> process_;
  std::string url_;
  int port_ = 0;
  std::string project_ = "aula";
  std::vector<Student> students_;
  std::vector<ContentFile> media_;
  std::size_t contentFiles_ = 0;
};

// One exchange as a device saw it.
struct RequestRecord {
  std::string call;      // "status", "fenda/login", "content", "content range", ...
  double startMs = 0;    // since the classroom's start
  double latencyMs = 0;  // from sending to the answer's delivery
  engine::HttpOutcome outcome = engine::HttpOutcome::ConnectionError;
  long status = 0;
  int code = 0;         // the answer's "CODE" (API calls), 0 when none
  bool ok = false;      // the answer the game expects (HTTP 200 and CODE 1, or the file's bytes)
  std::string problem;  // why not, when not ok
};

// What one device wrote, to be found in the server afterwards.
struct DeviceWrites {
  std::string studentId;
  std::string name;
  int points = 0;
  struct Progress {
    std::string slot;
    int course = 0;
    int stars = 0;
    int comodines = 0;
  };
  std::vector<Progress> progress;
  std::string wonItem;
  bool uploaded = false;  // every upload was answered with CODE 1
};

// How the game's clients are configured (app/server/ServerManager, engine/assets/AssetFetcher).
struct GameClientSettings {
  double apiTimeoutSeconds = 10;      // ServerManager::timeOut
  double contentTimeoutSeconds = 60;  // AssetFetcher::Options::requestTimeoutSeconds
  long connectionsPerHost = 8;        // both clients' per-host cap
};

struct ClassroomOptions {
  GameClientSettings client;
  // Devices driven by one thread (each with its own clients and their worker threads).
  int devicesPerThread = 1;
  // The whole run ends at this limit; what has not been answered then counts as not answered.
  double deadlineSeconds = 120;
};

struct ClassroomResult {
  std::vector<RequestRecord> requests;  // all devices'
  std::vector<DeviceWrites> writes;     // one per device
  int devicesFinished = 0;              // devices that went through the whole lesson
  double wallSeconds = 0;
};

// Runs one device per student (the first `devices` students, `devices` <= students) from one barrier.
ClassroomResult RunClassroom(const ClassroomServer& server, int devices, const ClassroomOptions& options);

// Reads every device's writes back through "fenda/getAllData"; the differences, one line each.
std::vector<std::string> MissingWrites(const ClassroomServer& server,
                                       const std::vector<DeviceWrites>& writes);

// Latency figures of a set of exchanges, in milliseconds.
struct LatencySummary {
  std::size_t count = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
  std::size_t overTimeOut = 0;  // answered after the game's time-out, or timed out
  std::size_t notOk = 0;        // anything but the expected answer (including the above)
};
LatencySummary Summarize(const std::vector<RequestRecord>& requests, double timeoutMs);

}  // namespace classroom
