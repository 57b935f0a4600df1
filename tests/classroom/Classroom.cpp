/*
 * Plays a class of tablets starting a lesson against a real server process, and measures how the
 * server copes. ClassroomServer sets up a database, a catalogue and the students, and has to be
 * started before anything else here is used. RunClassroom then spreads Device objects over
 * threads; a Device advances through its phases from the callbacks of its own two HTTP clients,
 * which its thread polls. What the devices recorded is gathered once the threads have joined.
 * MissingWrites reads the uploads back from the server, and Summarize turns the request records
 * into latency figures.
 */
#include "tests/classroom/Classroom.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "backend/tests/BackendFixture.h"

namespace classroom {

namespace {

using Clock = std::chrono::steady_clock;
using engine::HttpClient;
using engine::HttpOutcome;
using engine::HttpRequest;
using engine::HttpResult;

// Start fills schools in turn up to this size: 65 students make schools of 30, 30 and 5.
constexpr int kStudentsPerSchool = 30;
// The date the tablets write with (the game's fixed form MM/dd/yyyy HH:mm:ss).
constexpr const char* kLessonDate = "01/04/2027 09:15:00";

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Bytes that differ from file to file, so a range answer from the wrong place shows.
std::string MediaBytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  // A xorshift generator, whose state must not be zero or it would give zeros for ever. The same
  // size and seed give the same bytes again.
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return bytes;
}

// Gives 0 when the value is not an object, or when CODE is absent or not an integer, so callers
// that compare with 1 need no other check.
int JsonCode(const nlohmann::json& json) {
  if (!json.is_object()) return 0;
  const auto it = json.find("CODE");
  return it != json.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The server

ClassroomServer::ClassroomServer(std::filesystem::path folder, std::string program)
    : folder_(std::move(folder)), program_(std::move(program)) {}

// The body runs before the members are destroyed, so the server process has ended by the time its
// database goes.
ClassroomServer::~ClassroomServer() { Stop(); }

// Runs the server's own program once as a command-line tool. It gets the same data folder and
// database arguments as the serving process, so both work on the same data. The args must start
// with the subcommand, which the error message quotes; error is written only on failure.
bool ClassroomServer::Admin(const std::vector<std::string>& args, std::string& out,
                            std::string& error) const {
  std::vector<std::string> full = {"admin", "--data-dir", (folder_ / "server").string()};
  for (const auto& a : database_->ServerArgs()) full.push_back(a);
  full.insert(full.end(), args.begin(), args.end());
  std::string err;
  const int status = backendtest::RunProgramAt(program_, full, "", out, err);
  if (status != 0) {
    error = "admin " + args.front() + " termino con " + std::to_string(status) + ": " + err;
    return false;
  }
  return true;
}

// Prepares everything in the order it depends on: database, catalogue on disk, server process,
// then students through Admin. On a failure it returns false with the reason in error, and what
// was already started stays until Stop or the destructor.
bool ClassroomServer::Start(int students, std::string& error, const std::vector<std::string>& extraArgs) {
  std::filesystem::create_directories(folder_ / "server");
  database_ = std::make_unique<backendtest::TestDatabase>(folder_ / "server");
  if (!database_->ok()) {
    error = database_->why();
    return false;
  }
  // The test catalogue's definitions, and picture-sized files as a lesson's pictures and sounds.
  const auto catalogue = folder_ / "catalogue";
  backendtest::WriteTestCatalogue(catalogue);
  nlohmann::json manifest;
  {
    // The inner block closes the file before it is written again below. With exceptions turned
    // off, broken JSON gives a discarded value, which the is_object check then refuses.
    std::ifstream in(catalogue / "manifest.json");
    manifest = nlohmann::json::parse(in, nullptr, false);
  }
  // The order matters: indexing by key throws on a value that is neither an object nor null. On an
  // object without assets it inserts a null, which is not an array and so is refused too.
  if (!manifest.is_object() || !manifest["assets"].is_array()) {
    error = "no se puede leer el manifiesto del catalogo de prueba";
    return false;
  }
  const std::size_t sizes[] = {180 * 1024, 96 * 1024, 240 * 1024, 40 * 1024};
  for (int i = 0; i < 4; ++i) {
    const std::string file = "media/lamina_" + std::to_string(i) + ".png";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the server starts.
    std::ofstream(catalogue / file, std::ios::binary) << MediaBytes(sizes[i], i);
    manifest["assets"].push_back({{"key", "lamina_" + std::to_string(i)},
                                  {"type", "Binary"},
                                  {"labels", {"PREMIUM"}},
                                  {"file", file}});
    // Downloads looks up these sizes to check lengths and to work out ranges. A manifest file not
    // listed in media_ is only checked for not being empty.
    media_.push_back({file, sizes[i]});
  }
  // The size must be the file's real one, or the devices would report a wrong length for it.
  media_.push_back({"media/blob.bin", 1000});
  // Counted after the four pictures were added, so it covers the whole manifest the devices will
  // read.
  contentFiles_ = manifest["assets"].size();
  std::ofstream(catalogue / "manifest.json", std::ios::binary) << manifest.dump(1);

  // Port 0 lets the system pick a free one, so several servers can run side by side; the port
  // really used is read from process_ after the start.
  std::vector<std::string> args = {"--port",           "0",
                                   "--data-dir",       (folder_ / "server").string(),
                                   "--content",        catalogue.string(),
                                   "--create-project", project_};
  for (const auto& a : database_->ServerArgs()) args.push_back(a);
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  process_ = std::make_unique<backendtest::ServerProcess>(program_);
  if (!process_->Start(args, errorLog().string())) {
    error = "el servidor no ha arrancado (ver " + errorLog().string() + ")";
    return false;
  }
  port_ = process_->port();
  url_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
  // The students are made while it serves, as a school's administrator does.
  std::string out;
  for (int made = 0; made < students; made += kStudentsPerSchool) {
    out.clear();
    if (!Admin({"create-school", project_, "CEIP Aula " + std::to_string(made / kStudentsPerSchool)}, out,
               error)) {
      return false;
    }
    // The first line printed by create-school identifies the new school to create-students. If
    // there is no line break, find gives npos and the whole output is taken.
    std::vector<std::string> create = {"create-students", out.substr(0, out.find('\n'))};
    for (int i = made; i < std::min(students, made + kStudentsPerSchool); ++i) {
      create.push_back("Alumno " + std::to_string(i));
    }
    out.clear();
    if (!Admin(create, out, error)) return false;
    std::istringstream lines(out);
    std::string line;
    // Each line holds code, id and name separated by tabs. The name is read to the end of the
    // line, so it may contain a tab itself; a line with no code is skipped.
    while (std::getline(lines, line)) {
      Student s;
      std::istringstream fields(line);
      std::getline(fields, s.code, '\t');
      std::getline(fields, s.id, '\t');
      std::getline(fields, s.name);
      if (!s.code.empty()) students_.push_back(std::move(s));
    }
  }
  // Devices are paired with students by index, so a short list must stop the run here rather than
  // quietly test fewer tablets.
  if (static_cast<int>(students_.size()) != students) {
    error =
        "create-students dio " + std::to_string(students_.size()) + " alumnos de " + std::to_string(students);
    return false;
  }
  return true;
}

// Gives the process's exit status, or -1 when none is running. Resetting process_ makes a second
// call, such as the destructor's after an explicit Stop, do nothing.
int ClassroomServer::Stop() {
  if (!process_) return -1;
  const int status = process_->StopWith(SIGTERM);
  process_.reset();
  return status;
}

// ---------------------------------------------------------------------------------------------------------
// A device

namespace {

// A school tablet when a lesson starts, as the game drives the server: the status probe, the student's
// login by code, the download of the student's data, the home screen's calls (last update date, the
// reinforcement slots) while the catalogue's manifest and files download on the content client, then the
// uploads of a played slot, which the game sends all at once. Each phase starts when the one before has
// ended; a failed step ends the lesson, as it stops the game's flow.
class Device {
 public:
  Device(const ClassroomServer& server, const Student& student, int index, const GameClientSettings& settings,
         Clock::time_point origin)
      : server_(server),
        student_(student),
        index_(index),
        settings_(settings),
        origin_(origin),
        api_(std::make_unique<HttpClient>(Options(settings))),
        content_(std::make_unique<HttpClient>(Options(settings))) {
    // The values depend on the index so that one student's data stored under another shows up in
    // MissingWrites. Index 4 gives 104 points, and slot_a ends with 1 + 4 % 3 = 2 and 4 % 5 = 4.
    writes_.name = "Nombre" + std::to_string(index);
    writes_.points = 100 + index;
    writes_.progress = {{"slot_a", 1, 1 + index % 3, index % 5}, {"slot_g", 1, 2, 1}};
    writes_.wonItem = "item_pelo_a";
  }
  ~Device() { Abandon(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Login, AllData and Home are chained through the callback of the single exchange before them;
  // only Home and Lesson, which send several at once, use phaseEnd_.
  void Begin() {
    phase_ = Phase::Probe;
    ApiGet("status", server_.url(), [this](const HttpResult&, const nlohmann::json&) { Login(); });
  }

  int Poll() { return api_->Poll() + content_->Poll(); }
  // Splits the time between the two clients, and turns to the content client only when the first
  // reports nothing finished.
  void Wait(double seconds) {
    if (!api_->WaitForFinished(seconds / 2)) content_->WaitForFinished(seconds / 2);
  }
  bool Done() const { return phase_ == Phase::Done; }
  bool Finished() const { return finished_; }

  // Ends what is still in flight; it is recorded as not answered.
  void Abandon() {
    // Set before the cancelling, so the callbacks of cancelled exchanges still add their records
    // but return before they could start a next step.
    abandoning_ = true;
    if (api_) api_->CancelAll();
    if (content_) content_->CancelAll();
    phase_ = Phase::Done;
  }

  std::vector<RequestRecord>& records() { return records_; }
  DeviceWrites& writes() { return writes_; }

 private:
  // Done is reached after success, failure and abandonment alike; finished_ tells whether the
  // lesson was completed.
  enum class Phase { Idle, Probe, Login, AllData, Home, Lesson, Done };
  using Then = std::function<void(const HttpResult&, const nlohmann::json&)>;
  using Judge = std::function<std::string(const HttpResult&, nlohmann::json&)>;

  static HttpClient::Options Options(const GameClientSettings& settings) {
    HttpClient::Options o;
    o.maxConnectionsPerHost = settings.connectionsPerHost;
    o.userAgent = "Tavol/aula";
    return o;
  }

  std::string Api(std::string_view path, std::initializer_list<std::string_view> parameters) const {
    std::string url = server_.url() + std::string(path);
    for (std::string_view p : parameters) url += "/" + HttpClient::EncodePathSegment(p);
    return url;
  }

  // A call of the game: HTTP 200 with a JSON object whose "CODE" is 1.
  static std::string JudgeApi(const HttpResult& r, nlohmann::json& json) {
    if (r.outcome != HttpOutcome::Success || r.status != 200) return "";
    json = nlohmann::json::parse(r.body, nullptr, false);
    if (!json.is_object()) return "la respuesta no es un objeto JSON";
    if (JsonCode(json) != 1) return "CODE " + std::to_string(JsonCode(json)) + ": " + r.body.substr(0, 200);
    return "";
  }

  // Sends one request and does all the bookkeeping for its end. The judge returns an empty string
  // for a good answer or a description of what is wrong, and may fill json for the step that
  // follows. After a failure no further step starts, but exchanges already in flight are left to
  // end and be recorded before the phase becomes Done.
  void Exchange(HttpClient& client, HttpRequest request, std::string call, Judge judge, Then then) {
    ++outstanding_;
    const auto sent = Clock::now();
    // Copied now because request is moved into Send below, while the callback still needs the
    // limit.
    const double timeout = request.timeoutSeconds;
    client.Send(std::move(request), [this, call = std::move(call), judge = std::move(judge),
                                     then = std::move(then), sent, timeout](const HttpResult& r) {
      // Taken when the callback runs, so the latency includes the time the answer waited for this
      // device to be polled.
      const auto now = Clock::now();
      RequestRecord record;
      record.call = call;
      record.startMs = MsBetween(origin_, sent);
      record.latencyMs = MsBetween(sent, now);
      record.outcome = r.outcome;
      record.status = r.status;
      nlohmann::json json;
      std::string problem;
      if (r.outcome == HttpOutcome::Cancelled) {
        problem = "sin respuesta al final de la prueba";
      } else if (!r.GotResponse()) {
        problem = std::string(engine::HttpOutcomeName(r.outcome)) + ": " + r.error;
      } else {
        problem = judge(r, json);
        // Catches a status the judge let through: JudgeApi returns an empty string for a 404, and
        // it becomes a problem here. 206 is accepted for the range downloads.
        if (problem.empty() && r.status != 200 && r.status != 206)
          problem = "HTTP " + std::to_string(r.status);
      }
      record.code = JsonCode(json);
      // A good answer that came too late still counts as failed, since the limit is part of what
      // is measured.
      if (problem.empty() && record.latencyMs > timeout * 1000) problem = "despues del limite de tiempo";
      record.ok = problem.empty();
      record.problem = std::move(problem);
      const bool ok = record.ok;
      records_.push_back(std::move(record));
      --outstanding_;
      if (abandoning_) return;
      if (!ok) failed_ = true;
      // Has to run before the count is tested. When the manifest is the last of Home's three
      // exchanges to end, the count is 0 here; Downloads then raises it by the number of files,
      // and the phase stays open until those have ended too.
      if (!failed_ && then) then(r, json);
      // A phase whose exchanges have all ended moves on, or ends the lesson when one of them failed.
      if (outstanding_ == 0) {
        if (failed_) {
          phase_ = Phase::Done;
        } else if (phaseEnd_) {
          // Moved out and cleared before the call, because Lesson assigns a new phaseEnd_ while it
          // runs. Called in place, the function would be replaced during its own execution.
          auto next = std::move(phaseEnd_);
          phaseEnd_ = nullptr;
          next();
        }
      }
    });
  }

  void ApiGet(std::string call, std::string url, Then then) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutSeconds = settings_.apiTimeoutSeconds;
    Exchange(*api_, std::move(request), std::move(call), JudgeApi, std::move(then));
  }

  // The call name serves as both the path and the label in the records. There is no follow-up
  // step: the phase moves on when the count of outstanding exchanges reaches zero.
  void ApiPost(std::string call, const engine::HttpFormFields& fields) {
    HttpRequest request;
    request.method = engine::HttpMethod::Post;
    request.url = server_.url() + call;
    request.body = HttpClient::EncodeForm(fields);
    request.contentType = "application/x-www-form-urlencoded";
    request.timeoutSeconds = settings_.apiTimeoutSeconds;
    Exchange(*api_, std::move(request), std::move(call), JudgeApi, nullptr);
  }

  void Login() {
    phase_ = Phase::Login;
    HttpRequest request;
    request.url = Api("fenda/login", {student_.code, server_.project(), DeviceId()});
    request.timeoutSeconds = settings_.apiTimeoutSeconds;
    Exchange(
        *api_, std::move(request), "fenda/login",
        [this](const HttpResult& r, nlohmann::json& json) {
          std::string problem = JudgeApi(r, json);
          if (problem.empty() && json.value("studentId", "") != student_.id)
            problem = "el login contesta otro alumno: " + json.value("studentId", "");
          return problem;
        },
        [this](const HttpResult&, const nlohmann::json& json) {
          // The id as the server gave it is what later calls send. It stays empty when the login
          // did not succeed, which MissingWrites reports as a device that never connected.
          writes_.studentId = json.value("studentId", "");
          AllData();
        });
  }

  // The school panel asks with the code as typed.
  void AllData() {
    phase_ = Phase::AllData;
    ApiGet("fenda/getAllData", Api("fenda/getAllData", {student_.code, server_.project()}),
           [this](const HttpResult&, const nlohmann::json&) { Home(); });
  }

  void Home() {
    phase_ = Phase::Home;
    // Set before the first send, so it is in place whenever the last exchange of the phase ends.
    phaseEnd_ = [this] { Lesson(); };
    ApiGet("fenda/getLastUpdateDate", Api("fenda/getLastUpdateDate", {writes_.studentId, server_.project()}),
           nullptr);
    ApiGet("fenda/getRefuerzosFenda", Api("fenda/getRefuerzosFenda", {writes_.studentId, server_.project()}),
           nullptr);
    HttpRequest manifest;
    manifest.url = server_.url() + "content/manifest.json";
    manifest.timeoutSeconds = settings_.contentTimeoutSeconds;
    // The judge keeps the parsed manifest to itself, so the record's code stays 0 as for the other
    // content requests. The follow-up parses the body again, and runs only once the judge has
    // accepted it.
    Exchange(
        *content_, std::move(manifest), "content manifest",
        [](const HttpResult& r, nlohmann::json&) -> std::string {
          if (r.status != 200) return "HTTP " + std::to_string(r.status);
          const auto json = nlohmann::json::parse(r.body, nullptr, false);
          return json.is_object() && json["assets"].is_array() ? "" : "el manifiesto no se puede leer";
        },
        [this](const HttpResult& r, const nlohmann::json&) { Downloads(nlohmann::json::parse(r.body)); });
  }

  // Every file the manifest names; every other picture resumes a download cut at half, with one range.
  void Downloads(const nlohmann::json& manifest) {
    std::map<std::string, std::uint64_t> sizes;
    for (const ContentFile& f : server_.media()) sizes[f.path] = f.size;
    int picture = 0;
    for (const auto& asset : manifest["assets"]) {
      const std::string file = asset.value("file", "");
      if (file.empty()) continue;
      HttpRequest request;
      request.url = server_.url() + "content/" + file;
      request.timeoutSeconds = settings_.contentTimeoutSeconds;
      const auto known = sizes.find(file);
      if (known == sizes.end()) {
        Exchange(
            *content_, std::move(request), "content",
            [](const HttpResult& r, nlohmann::json&) -> std::string {
              return r.status == 200 && !r.body.empty() ? "" : "HTTP " + std::to_string(r.status);
            },
            nullptr);
        continue;
      }
      const std::uint64_t size = known->second;
      // Adding the index makes neighbouring devices take opposite halves of the set: device 0
      // fetches pictures 0 and 2 whole and resumes 1 and 3, device 1 the reverse. The count covers
      // only files of known size.
      const std::uint64_t from = (picture++ + index_) % 2 == 0 ? 0 : size / 2;
      if (from == 0) {
        Exchange(
            *content_, std::move(request), "content",
            [size](const HttpResult& r, nlohmann::json&) -> std::string {
              if (r.status != 200) return "HTTP " + std::to_string(r.status);
              return r.body.size() == size ? "" : "el fichero llego con " + std::to_string(r.body.size());
            },
            nullptr);
        continue;
      }
      request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-");
      // For 1000 bytes the request asks for bytes=500- and must be answered with bytes
      // 500-999/1000 and a body of 500 bytes; the last position is inclusive, hence size - 1.
      const std::string expectRange =
          "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
      Exchange(
          *content_, std::move(request), "content range",
          [size, from, expectRange](const HttpResult& r, nlohmann::json&) -> std::string {
            if (r.status != 206) return "HTTP " + std::to_string(r.status) + " a una peticion con Range";
            if (r.Header("Content-Range") != expectRange)
              return "Content-Range \"" + r.Header("Content-Range") + "\"";
            return r.body.size() == size - from ? "" : "el trozo llego con " + std::to_string(r.body.size());
          },
          nullptr);
    }
  }

  // A slot played: its progress (two cards' slots), the robot's score, a won item and the profile.
  void Lesson() {
    phase_ = Phase::Lesson;
    // Runs only if every upload succeeded, so uploaded and finished_ stay false when even one
    // failed.
    phaseEnd_ = [this] {
      writes_.uploaded = true;
      finished_ = true;
      phase_ = Phase::Done;
    };
    const std::string& id = writes_.studentId;
    const std::string& project = server_.project();
    // Nothing waits between the posts, so the two progress entries and the three calls below are
    // all in flight together, as far as the connection limit allows.
    for (const auto& p : writes_.progress) {
      ApiPost("fenda/saveProgress", {{"studentId", id},
                                     {"proyectId", project},
                                     {"robPoints", std::to_string(writes_.points)},
                                     {"success", std::to_string(p.stars)},
                                     {"slotId", p.slot},
                                     {"course", std::to_string(p.course)},
                                     {"comodines", std::to_string(p.comodines)},
                                     {"lastUpdate", kLessonDate}});
    }
    ApiPost("fenda/updateRobotScore", {{"studentId", id},
                                       {"proyectId", project},
                                       {"puntos", std::to_string(writes_.points)},
                                       {"lastUpdate", kLessonDate}});
    ApiPost("fenda/saveAvatarElement", {{"studentId", id},
                                        {"proyectId", project},
                                        {"idCostumeItem", writes_.wonItem},
                                        {"equippedByDefault", "0"},
                                        {"dateWhenAvaliable", kLessonDate},
                                        {"categorie", "3"},
                                        {"lastUpdate", kLessonDate}});
    // MissingWrites compares the name sent here with the one in userData, and the won item with
    // the student's list of costumes.
    ApiPost("fenda/saveAvatarData", {{"studentId", id},
                                     {"proyectId", project},
                                     {"nombre", writes_.name},
                                     {"apellido", ""},
                                     {"zurdo", "0"},
                                     {"lastUpdate", kLessonDate},
                                     {"cara", "item_cara_a"},
                                     {"cuerpo", "item_cuerpo_a"},
                                     {"traje", ""},
                                     {"pelo", writes_.wonItem},
                                     {"barba", ""},
                                     {"gafas", ""},
                                     {"gorro", ""},
                                     {"accesorio", ""}});
  }

  std::string DeviceId() const { return "tableta-" + std::to_string(index_); }

  // Both are references: the server, whose list holds the student, must outlive the device and
  // keep that list unchanged.
  const ClassroomServer& server_;
  const Student& student_;
  int index_;
  GameClientSettings settings_;
  Clock::time_point origin_;
  Phase phase_ = Phase::Idle;
  // Exchanges sent whose callback has not run yet. Zero at the end of a callback means the phase
  // is over.
  int outstanding_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  bool abandoning_ = false;
  std::function<void()> phaseEnd_;
  std::vector<RequestRecord> records_;
  DeviceWrites writes_;
  // Last: destroyed first, so the callbacks they deliver on destruction find every other member alive.
  std::unique_ptr<HttpClient> api_;
  std::unique_ptr<HttpClient> content_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The classroom

ClassroomResult RunClassroom(const ClassroomServer& server, int devices, const ClassroomOptions& options) {
  // A device needs a student of its own, so the number is capped. The thread count rounds up: 65
  // devices at 8 per thread take (65 + 7) / 8 = 9 threads, the last with one device.
  devices = std::min<int>(devices, static_cast<int>(server.students().size()));
  const int perThread = std::max(1, options.devicesPerThread);
  const int threads = (devices + perThread - 1) / perThread;
  const auto origin = Clock::now();
  const auto deadline = origin + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options.deadlineSeconds));
  // Sized before the threads start, and each thread writes only to its own elements, so no lock is
  // needed. Growing one of these vectors from a thread would break that.
  std::vector<std::vector<RequestRecord>> records(static_cast<std::size_t>(threads));
  std::vector<DeviceWrites> writes(static_cast<std::size_t>(devices));
  std::vector<int> finished(static_cast<std::size_t>(threads), 0);
  std::latch ready(threads);
  {
    // The jthreads join when this block ends, so the code after it reads the results with no
    // thread still writing.
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        std::vector<std::unique_ptr<Device>> own;
        for (int i = t * perThread; i < std::min(devices, (t + 1) * perThread); ++i) {
          own.push_back(std::make_unique<Device>(server, server.students()[static_cast<std::size_t>(i)], i,
                                                 options.client, origin));
        }
        // Holds back the first request until every thread has built its devices, so the whole
        // class starts at once.
        ready.arrive_and_wait();
        for (auto& d : own) d->Begin();
        while (Clock::now() < deadline) {
          int delivered = 0;
          Device* waiting = nullptr;
          for (auto& d : own) {
            delivered += d->Poll();
            // Remembers the first device still at work. None means this thread is done before the
            // deadline.
            if (!d->Done() && waiting == nullptr) waiting = d.get();
          }
          if (waiting == nullptr) break;
          // Sleeps only after a round that delivered nothing, and briefly, because it waits on one
          // device while answers may be arriving for the others.
          if (delivered == 0) waiting->Wait(0.002);
        }
        for (std::size_t k = 0; k < own.size(); ++k) {
          // Comes before the records are taken, so requests cut off by the deadline are among
          // them.
          own[k]->Abandon();
          if (own[k]->Finished()) ++finished[static_cast<std::size_t>(t)];
          auto& mine = own[k]->records();
          records[static_cast<std::size_t>(t)].insert(records[static_cast<std::size_t>(t)].end(),
                                                      std::make_move_iterator(mine.begin()),
                                                      std::make_move_iterator(mine.end()));
          // Gives back the device's overall index: with 8 per thread, device 3 of thread 2 lands
          // at 2 * 8 + 3 = 19, the same place as its student.
          writes[static_cast<std::size_t>(t * perThread) + k] = own[k]->writes();
        }
      });
    }
  }
  ClassroomResult result;
  for (auto& r : records) {
    result.requests.insert(result.requests.end(), std::make_move_iterator(r.begin()),
                           std::make_move_iterator(r.end()));
  }
  for (int f : finished) result.devicesFinished += f;
  result.writes = std::move(writes);
  result.wallSeconds = MsBetween(origin, Clock::now()) / 1000;
  return result;
}

// Fetches each student's data again and lists what differs from the device's own account; an empty
// list means everything arrived. It compares whatever uploaded says, so a lesson that was cut
// short shows up here as well.
std::vector<std::string> MissingWrites(const ClassroomServer& server,
                                       const std::vector<DeviceWrites>& writes) {
  std::vector<std::string> missing;
  HttpClient client;
  int pending = 0;
  for (const DeviceWrites& w : writes) {
    if (w.studentId.empty()) {
      missing.push_back("un dispositivo no llego a conectarse");
      continue;
    }
    ++pending;
    const std::string url = server.url() + "fenda/getAllData/" + HttpClient::EncodePathSegment(w.studentId) +
                            "/" + HttpClient::EncodePathSegment(server.project());
    // The callback refers to locals and to an element of writes, so it must not run after this
    // function returns.
    client.Get(url, 10, [&missing, &pending, &w](const HttpResult& r) {
      --pending;
      const std::string who = "alumno " + w.studentId + ": ";
      const auto json = nlohmann::json::parse(r.body, nullptr, false);
      if (r.status != 200 || JsonCode(json) != 1) {
        missing.push_back(who + "getAllData no contesta (" + std::to_string(r.status) + " " + r.error + ")");
        return;
      }
      const auto& user = json["userData"];
      if (user.value("name", "") != w.name)
        missing.push_back(who + "nombre \"" + user.value("name", "") + "\"");
      // The default of -1 can't equal a real score, as those start at 100, so a missing field is
      // reported too.
      if (user.value("points", -1) != w.points)
        missing.push_back(who + "puntos " + std::to_string(user.value("points", -1)));
      for (const auto& p : w.progress) {
        bool found = false;
        for (const auto& row : json["progres"]) {
          // One row has to match in all four values; matches spread over several rows don't count.
          found = found || (row.value("slotId", "") == p.slot && row.value("course", 0) == p.course &&
                            row.value("stars", -1) == p.stars && row.value("comodines", -1) == p.comodines);
        }
        if (!found) missing.push_back(who + "falta el progreso de " + p.slot);
      }
      bool won = false;
      for (const auto& item : json["CostumesAvailablesByUser"]) {
        won = won || item.value("idCostumeItem", "") == w.wonItem;
      }
      if (!won) missing.push_back(who + "falta el objeto ganado " + w.wonItem);
    });
  }
  // One limit for all the students together, on top of the 10 given to each request.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (pending > 0 && Clock::now() < until) client.PollWait(0.05);
  // Ends what is left while pending and missing still exist, since the callbacks write to both.
  client.CancelAll();
  return missing;
}

// With no requests it returns before the percentiles, where size() - 1 would wrap around. Failed
// and cancelled requests count in the latencies with the time they had taken.
LatencySummary Summarize(const std::vector<RequestRecord>& requests, double timeoutMs) {
  LatencySummary s;
  s.count = requests.size();
  if (requests.empty()) return s;
  std::vector<double> latencies;
  latencies.reserve(requests.size());
  for (const RequestRecord& r : requests) {
    latencies.push_back(r.latencyMs);
    // The two counters are independent: a request that timed out adds to both.
    if (r.latencyMs > timeoutMs || r.outcome == HttpOutcome::TimedOut) ++s.overTimeOut;
    if (!r.ok) ++s.notOk;
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    // Nearest rank: of 150 sorted latencies, p99 is ceil(148.5) = 149, the element at index 148,
    // and p50 the one at index 74. The min below guards against rounding past the end.
    const auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(latencies.size()))) - 1;
    return latencies[std::min(k, latencies.size() - 1)];
  };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.max = latencies.back();
  return s;
}

}  // namespace classroom
