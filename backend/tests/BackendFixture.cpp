/*
 * Runs a complete server inside the test process and talks to it over real HTTP. Start writes a
 * small catalogue if there is none, opens the store, builds the API, the portal and the HTTP
 * server on top, and serves from a thread of its own; Stop takes them down in the opposite order.
 * The database and the folder outlive Stop, so a restarted server finds the earlier data. The
 * request helpers encode form fields, send them to the current port and turn the response into a
 * status and parsed JSON.
 */
#include "backend/tests/BackendFixture.h"

#include <algorithm>
#include <fstream>

#include "backend/Crypto.h"
#include "backend/Form.h"

namespace backendtest {

namespace {

// The stream is a temporary, closed at the end of its statement, so the file is complete before
// anything reads it. Binary mode keeps the bytes unchanged.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// Start expects this catalogue to load without a single warning, so an entry added here must be
// one that Catalogue::Load accepts silently.
void WriteTestCatalogue(const std::filesystem::path& folder) {
  nlohmann::json assets = nlohmann::json::array();
  // Writes one definition file and records it for the manifest, with its path relative to the
  // catalogue folder.
  auto add = [&](const std::string& key, const std::string& type, const nlohmann::json& def) {
    const std::string file = "defs/" + type + "/" + key + ".json";
    WriteFile(folder / file, def.dump(1));
    assets.push_back({{"key", key}, {"type", type}, {"labels", {"PRELOAD"}}, {"file", file}});
  };
  add("item_cara_a", "AvatarItem_SO", {{"id", "item_cara_a"}, {"categoriaAvatarItem", "Cara"}});
  add("item_cuerpo_a", "AvatarItem_SO", {{"id", "item_cuerpo_a"}, {"categoriaAvatarItem", "Cuerpo"}});
  add("item_pelo_a", "AvatarItem_SO", {{"id", "item_pelo_a"}, {"categoriaAvatarItem", "Pelo"}});
  add("slot_a", "Slot_SO",
      {{"id", "slot_a"},
       {"curso", 1},
       {"categoria", "ORTOGRAFIA"},
       {"numero", 1},
       {"nombre", "Las mayúsculas"},
       {"NumFichasAResolver", 5}});
  // A name with markup, which every page must show as text.
  add("slot_o2", "Slot_SO",
      {{"id", "slot_o2"},
       {"curso", 2},
       {"categoria", "ORTOGRAFIA"},
       {"numero", 1},
       {"nombre", "<b>\"La\" coma</b>"},
       {"NumFichasAResolver", 8}});
  add("robot_level_1", "RobotLevel_SO",
      {{"scoreRangeForLevel", {0, 99}},
       {"level", "PRINCIPIANTE"},
       {"levelDescription",
        {{{"language", "Esp"}, {"translatedText", "Principiante"}},
         {{"language", "Val"}, {"translatedText", "Principiant"}},
         {{"language", "Eng"}, {"translatedText", "Beginner"}}}}});
  // The ranges adjoin without overlapping: a score of 99 is still in the first level and 100 is in
  // this one. Only the "Esp" text is given, unlike the first level.
  add("robot_level_2", "RobotLevel_SO",
      {{"scoreRangeForLevel", {100, 249}},
       {"level", "ELEMENTAL"},
       {"levelDescription", {{{"language", "Esp"}, {"translatedText", "Elemental"}}}}});
  // Number, name and NumFichasAResolver are left out, so this slot also covers definitions with
  // missing fields.
  add("slot_g", "Slot_SO", {{"id", "slot_g"}, {"curso", 1}, {"categoria", "GRAMATICA"}});
  // The two users differ on purpose-relevant points: Ana wears three items and has an empty
  // surname, Leo is left-handed and wears none. The empty list is spelled json::array() because
  // bare braces would give null.
  add("default_users", "DefaultUser_SO",
      {{"listDefaultUsers",
        {{{"idUser", 1},
          {"userName", "Ana"},
          {"userSurname", ""},
          {"leftHanded", false},
          {"listCostumeItemsEquiped", {"item_cuerpo_a", "item_cara_a", "item_pelo_a"}}},
         {{"idUser", 2},
          {"userName", "Leo"},
          {"userSurname", "Ruiz"},
          {"leftHanded", true},
          {"listCostumeItemsEquiped", nlohmann::json::array()}}}},
       {"listCostumeItemsAvailablesFromStart", {"item_cuerpo_a", "item_cara_a"}}});
  // A picture-like file for the byte-range tests.
  std::string bytes;
  // Each byte is its offset modulo 251, so a range read from the wrong place shows: offset 256
  // holds 5, not the 0 found at offset 0.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i % 251));
  WriteFile(folder / "media" / "blob.bin", bytes);
  assets.push_back(
      {{"key", "blob"}, {"type", "Binary"}, {"labels", {"PREMIUM"}}, {"file", "media/blob.bin"}});
  // Written last, once every entry has been collected in assets.
  WriteFile(folder / "manifest.json", nlohmann::json({{"formatVersion", 1}, {"assets", assets}}).dump(1));
}

// Names and values are both encoded, so an & or = inside a value cannot split the field. No fields
// give an empty body.
std::string EncodeForm(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += tavol_backend::UrlEncode(name) + "=" + tavol_backend::UrlEncode(value);
  }
  return body;
}

// Anything but "GET" is sent as a POST, and a GET ignores the fields. Without a response the Reply
// stays as constructed.
Reply Call(httplib::Client& client, const std::string& method, const std::string& path,
           const Fields& fields) {
  auto result = method == "GET"
                    ? client.Get(path.c_str())
                    : client.Post(path.c_str(), EncodeForm(fields), "application/x-www-form-urlencoded");
  Reply r;
  if (!result) return r;
  r.status = result->status;
  // The false turns exceptions off: a body that is not JSON gives a discarded value instead of
  // throwing.
  r.json = nlohmann::json::parse(result->body, nullptr, false);
  return r;
}

// Opens a client for this one call; the overload above lets a caller reuse its own.
Reply Call(int port, const std::string& method, const std::string& path, const Fields& fields) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  return Call(client, method, path, fields);
}

void BackendFixture::Start(tavol_backend::ApiSettings settings) {
  // A failed ASSERT returns from Start only; the calling test goes on.
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  // Kept so that Restart can bring the server up with the same settings.
  lastSettings = settings;
  if (!std::filesystem::exists(dir / "catalogue")) WriteTestCatalogue(dir / "catalogue");
  // Created once and kept through Stop, which is what lets Restart test that data survives. The
  // projects below are therefore created again on a database that may already have them.
  if (!database) database = std::make_unique<TestDatabase>(dir.path());
  TAVOL_NEED_DATABASE(*database);
  store = tavol_backend::OpenStore(database->url());
  store->CreateProject("proj-1");
  store->CreateProject("proj-2");
  std::vector<std::string> warnings;
  catalogue = tavol_backend::Catalogue::Load(dir / "catalogue", warnings);
  EXPECT_TRUE(warnings.empty());
  mailer = tavol_backend::MakeFolderMailer(dir / "mail", "no-reply@test");
  api = std::make_unique<tavol_backend::Api>(*store, catalogue, *mailer, settings);
  portal = std::make_unique<tavol_backend::WebPortal>(*store, *api);
  tavol_backend::HttpSettings http;
  // Port 0 lets the system pick a free one; the real number is known only after Bind.
  http.port = 0;
  http.contentDir = dir / "catalogue";
  http.threads = 4;
  // Runs after the defaults, so a test can override any of them.
  if (tuneHttp) tuneHttp(http);
  server = std::make_unique<tavol_backend::HttpServer>(*api, *portal, http, log);
  std::string error;
  ASSERT_TRUE(server->Bind(error)) << error;
  port = server->port();
  // Links in mails need the real port, so this waits for Bind, and it comes before the thread
  // starts serving.
  api->SetPublicUrl(BaseUrl());
  thread = std::thread([this] { server->Run(); });
}

// Can be called twice or before any Start, since each step copes with having nothing to end. The
// thread is joined before the server is destroyed because it is still inside server->Run().
void BackendFixture::Stop() {
  if (server) server->Stop();
  if (thread.joinable()) thread.join();
  server.reset();
  portal.reset();
  api.reset();
  store.reset();
}

void BackendFixture::Restart() {
  Stop();
  Start(lastSettings);
}

namespace {
Answer FromResult(const httplib::Result& result) {
  Answer a;
  if (!result) {
    // No response at all becomes -1, which no HTTP status can be mistaken for.
    a.status = -1;
    return a;
  }
  a.status = result->status;
  a.body = result->body;
  a.headers = result->headers;
  a.json = nlohmann::json::parse(a.body, nullptr, false);
  // Pages and other bodies that are not JSON leave json null; their text stays in body.
  if (a.json.is_discarded()) a.json = nullptr;
  return a;
}
}  // namespace

Answer BackendFixture::Get(const std::string& target) { return GetWith(target, {}); }

Answer BackendFixture::GetWith(const std::string& target, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  return FromResult(client.Get(target.c_str(), headers));
}

Answer BackendFixture::Post(const std::string& path, const Fields& fields) {
  return PostRaw(path, EncodeForm(fields));
}

Answer BackendFixture::PostRaw(const std::string& path, const std::string& body,
                               const std::string& contentType) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  return FromResult(client.Post(path.c_str(), body, contentType.c_str()));
}

Answer BackendFixture::Register(const std::string& email, const std::string& password,
                                const std::string& project) {
  return Post("/users/registerFromApp", {{"email", email}, {"password", password}, {"proyectId", project}});
}

// A failed registration marks the test as failed without ending it, and an empty player list gives
// an empty id.
std::string BackendFixture::FirstPlayer(const Answer& registration) {
  EXPECT_EQ(registration.Code(), 1) << registration.body;
  if (!registration.json.is_object() || !registration.json["STUDENTS"].is_array() ||
      registration.json["STUDENTS"].empty()) {
    return "";
  }
  return registration.json["STUDENTS"][0].value("studentId", "");
}

std::vector<std::filesystem::path> BackendFixture::Mails() const {
  std::vector<std::filesystem::path> mails;
  std::error_code ec;
  // With the error code, a mail folder that does not exist yet yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "mail", ec)) {
    if (entry.path().extension() == ".eml") mails.push_back(entry.path());
  }
  // Directory order is unspecified. LastMailText takes the final entry, so it relies on file names
  // that sort in the order of sending.
  std::sort(mails.begin(), mails.end());
  return mails;
}

std::string BackendFixture::LastMailText() const {
  const auto mails = Mails();
  if (mails.empty()) return "";
  std::ifstream in(mails.back(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The points, course and comodines are fixed, so writes built here differ only in what the caller
// passes.
Fields BackendFixture::ProgressFields(const std::string& student, const std::string& date, int stars,
                                      const std::string& slot, const std::string& project) {
  return {
      {"studentId", student}, {"proyectId", project}, {"robPoints", "7"}, {"success", std::to_string(stars)},
      {"slotId", slot},       {"course", "1"},        {"comodines", "2"}, {"lastUpdate", date}};
}

}  // namespace backendtest
