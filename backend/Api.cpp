/*
 * Answers the game's calls under "fenda/" and "users/" with JSON bodies, and carries out password
 * changes and resets for callers that take a plain text result. Handle() splits the path, picks a
 * handler and turns a StoreError into a 503; the methods called directly let that exception
 * through. A handler typically checks its input first, then the project, then reserves attempts on
 * the rate limiters, and then goes to the store. The limiters and the cache of known projects are
 * the state shared between requests, and some limiters are shared between the game's calls and the
 * password methods, so a changed key or limit can affect both.
 */
#include "backend/Api.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Form.h"

namespace tavol_backend {

namespace {

using nlohmann::json;

// Longest accepted values, in bytes.
constexpr std::size_t kMaxId = 128;
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxEmail = 254;
// PasswordRule() applies this same bound, because ChangePassword() and ResetPassword() receive
// passwords that have not passed through Fields.
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMaxDevice = 256;
constexpr std::size_t kMaxList = 8192;

// Upload paths; every one of them carries "studentId", "proyectId" and "lastUpdate".
const std::vector<std::string> kUploadPaths = {"fenda/saveProgress",      "fenda/saveBotData",
                                               "fenda/updateRobotScore",  "fenda/saveAvatarData",
                                               "fenda/saveAvatarElement", "fenda/resetUserData"};

// Used for student codes, so that a code typed in lower case is looked up in capitals. The lambda
// takes an unsigned char because std::toupper has undefined behaviour for negative values other
// than EOF.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Bytes are compared as unsigned: the first byte of "ñ" in UTF-8 is 0xC3, which as a signed char
// would be -61 and be taken for a control character. Tabs and line breaks are refused as well.
bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// LoginParent() and Register() both build their "STUDENTS" list with this, so a key changed here
// changes both answers.
json StudentJson(const Student& s) {
  return {{"studentId", s.id},
          {"name", s.name},
          {"surname", s.surname},
          {"zurdo", s.zurdo},
          {"lastUpdate", s.lastUpdate}};
}

// kWornFields[i] names the value held in worn[i]. Upload() reads the form by the same index, so
// reordering one of the two would put garments under the wrong field.
json CostumesJson(const Student& s) {
  json c = {{"idUser", s.id}};
  for (std::size_t i = 0; i < kWornFields.size(); ++i) c[kWornFields[i]] = s.worn[i];
  return c;
}

// One attempt reserved on a limiter before the check it limits (so parallel attempts cannot overrun the
// limit), given back when the scope ends unless Keep() says it counts.
class Attempt {
 public:
  Attempt(RateLimiter& limiter, std::string key)
      : limiter_(limiter), key_(std::move(key)), held_(limiter_.TryAcquire(key_)) {}
  // Runs on early returns and on exceptions too, so a StoreError in the middle of a check gives
  // back an attempt that was not kept. An attempt that was refused took nothing and releases
  // nothing.
  ~Attempt() {
    if (held_ && !kept_) limiter_.Release(key_);
  }
  // A copy would release the same reservation a second time.
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  explicit operator bool() const { return held_; }
  // Harmless on a refused attempt, since the destructor looks at held_ first; ResolveStudent()
  // relies on this.
  void Keep() { kept_ = true; }

 private:
  // The order of these members matters: key_ has to be built before held_, whose initialiser
  // passes key_ to the limiter.
  RateLimiter& limiter_;
  std::string key_;
  bool held_;
  bool kept_ = false;
};

// The same key serves several limiters; the counts stay apart because each limiter is an object of
// its own.
std::string AddressKey(const std::string& clientAddress) { return "addr:" + clientAddress; }

}  // namespace

namespace {

// The forgotten-password mail: the one-time link to the reset page.
Mail PasswordResetMail(const std::string& to, const std::string& secret, long long minutes,
                       const std::string& publicUrl) {
  // The link is made by plain joining, so publicUrl has to end in "/" for "web/restablecer" to
  // follow it correctly.
  Mail mail;
  mail.to = to;
  mail.subject = "Tavol: cambia tu contraseña";
  mail.body =
      "Hola:\r\n\r\nHemos recibido una petición para cambiar la contraseña de tu cuenta de Tavol.\r\n"
      "Abre este enlace para elegir una nueva (sirve una sola vez y caduca en " +
      std::to_string(minutes) + " minutos):\r\n\r\n" + publicUrl + "web/restablecer?clave=" + secret +
      "\r\n\r\nSi no lo has pedido tú, no hagas nada: tu contraseña no cambia.\r\n";
  return mail;
}

}  // namespace

// The note starts as the message sent to the client; a handler that has more to say, such as a
// mail error, replaces the note and leaves the body alone.
ApiAnswer Failure(int code, const std::string& message, int status) {
  ApiAnswer a;
  a.status = status;
  a.body = {{"CODE", code}, {"MESSAGE", message}};
  a.note = message;
  return a;
}

// Reads the fields of a form, collecting the first problem: a missing field, a value too long, not a
// number or out of range.
class Api::Fields {
 public:
  // Reading goes on after a problem, so a handler can read its fields in a row and test ok() once;
  // until then the values returned must not be used.
  explicit Fields(Form form) : form_(std::move(form)) {}

  // An optional field that is absent gives an empty string without an error, but when present it
  // has to meet the same length and character rules. A value that breaks them is still returned,
  // with the error recorded.
  std::string Text(const std::string& name, std::size_t maxBytes, bool required = true) {
    const auto it = form_.fields.find(name);
    if (it == form_.fields.end()) {
      if (required) Fail("falta el campo " + name);
      return {};
    }
    if (it->second.size() > maxBytes) Fail("el campo " + name + " es demasiado largo");
    if (HasControl(it->second)) Fail("el campo " + name + " contiene caracteres de control");
    return it->second;
  }

  // Returns 0 as soon as any problem is on record, even one from an earlier field. The 12 bytes
  // leave room for "-2147483648", which has 11.
  int Int(const std::string& name, int min, int max) {
    const std::string text = Text(name, 12);
    if (!error_.empty()) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end is compared too:
    // "12a" would otherwise pass as 12. Leading spaces and a "+" are refused, and a number too big
    // for int shows up in ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      Fail("el campo " + name + " no es un numero entero");
      return 0;
    }
    if (value < min || value > max) Fail("el campo " + name + " esta fuera de rango");
    return value;
  }

  // "lastUpdate" and other dates in the game's form.
  std::int64_t Date(const std::string& name, std::string& text) {
    // The form MM/dd/yyyy HH:mm:ss has 19 characters. The text goes back to the caller through the
    // reference, next to the seconds that are returned.
    text = Text(name, 19 + 1);
    if (!error_.empty()) return 0;
    const auto seconds = Dates::Parse(text);
    if (!seconds) {
      Fail("el campo " + name + " no tiene la forma MM/dd/yyyy HH:mm:ss");
      return 0;
    }
    return *seconds;
  }

  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // Copies what was sent, including fields no handler reads, except the names in skip.
  json Journal(std::initializer_list<const char*> skip = {}) const {
    // A default json value is null; starting from an object makes an empty form come out as {}.
    json j = json::object();
    for (const auto& [name, value] : form_.fields) {
      if (std::find_if(skip.begin(), skip.end(), [&](const char* s) { return name == s; }) != skip.end())
        continue;
      j[name] = value;
    }
    return j;
  }

 private:
  void Fail(const std::string& message) {
    // The first problem wins, so the client hears about the earliest bad field and not about its
    // consequences.
    if (error_.empty()) error_ = message;
  }
  Form form_;
  std::string error_;
};

// The limiters take their figures from settings_, not from the parameter, which has been moved
// from. This needs settings_ to be declared before them in the class, as members are initialised
// in declaration order. Password, code and unknown id failures share one limit per address but are
// counted separately, so using up one does not block the others.
Api::Api(Store& store, const Catalogue& catalogue, Mailer& mailer, ApiSettings settings)
    : store_(store),
      catalogue_(catalogue),
      mailer_(mailer),
      settings_(std::move(settings)),
      emailFailures_(settings_.failuresPerEmail, settings_.failureWindow, settings_.clock),
      passwordAddress_(settings_.failuresPerAddress, settings_.failureWindow, settings_.clock),
      codeFailures_(settings_.failuresPerAddress, settings_.failureWindow, settings_.clock),
      unknownIds_(settings_.failuresPerAddress, settings_.failureWindow, settings_.clock),
      mails_(settings_.mailsPerEmail, settings_.failureWindow, settings_.clock),
      mailAddress_(settings_.mailsPerAddress, settings_.addressWindow, settings_.clock),
      registrations_(settings_.registrationsPerAddress, settings_.addressWindow, settings_.clock) {}

// Expects a path without a leading slash. It tests just the prefix, so an unknown call such as
// "fenda/other" is accepted here and gets its 404 from Handle().
bool Api::Handles(const std::string& path) {
  return path.empty() || path.rfind("fenda/", 0) == 0 || path.rfind("users/", 0) == 0;
}

ApiAnswer Api::Handle(const ApiRequest& request) {
  try {
    if (request.path.empty()) {
      if (request.method != "GET") return Failure(Codes::kBadRequest, "metodo no permitido", 405);
      return Probe();
    }
    // Path parameters: split on the path as received, each segment decoded on its own, so an encoded
    // "/" inside a parameter stays inside it.
    std::string raw = request.rawPath;
    // The query string is cut off before splitting, so it cannot end up in the last parameter.
    if (const auto q = raw.find('?'); q != std::string::npos) raw.resize(q);
    while (!raw.empty() && raw.front() == '/') raw.erase(0, 1);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = raw.find('/', start);
      // For "fenda/login/AB12/p1/dev" the loop gives five segments: the first two form the call
      // and the other three become params. With no further slash, npos as the length takes the
      // rest of the text.
      const auto decoded =
          DecodeSegment(raw.substr(start, slash == std::string::npos ? slash : slash - start));
      if (!decoded) return Failure(Codes::kBadRequest, "codificacion de la ruta no valida");
      segments.push_back(*decoded);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    if (segments.size() < 2) return Failure(Codes::kBadRequest, "ruta desconocida", 404);
    const std::string call = segments[0] + "/" + segments[1];
    const std::vector<std::string> params(segments.begin() + 2, segments.end());

    if (request.method == "GET") {
      if (call == "fenda/login") return LoginStudent(params, request);
      if (call == "fenda/getAllData") return AllData(params, request);
      if (call == "fenda/getLastUpdateDate") return LastUpdate(params, request);
      if (call == "fenda/getRefuerzosFenda") return Refuerzos(params, request);
    }
    const bool isPost = call == "users/loginFromApp" || call == "users/registerFromApp" ||
                        call == "users/logOut" || call == "users/newPass" ||
                        std::find(kUploadPaths.begin(), kUploadPaths.end(), call) != kUploadPaths.end();
    // Uploads and account calls take their data from the form, so extra path segments make the
    // route unknown. The method is tested afterwards: a GET on "users/logOut" gets 405, while a
    // POST on "fenda/login" gets 404.
    if (!isPost || !params.empty()) return Failure(Codes::kBadRequest, "ruta desconocida", 404);
    if (request.method != "POST") return Failure(Codes::kBadRequest, "metodo no permitido", 405);
    // Drops parameters, so "application/x-www-form-urlencoded; charset=UTF-8" is accepted. Without
    // a ";" find() gives npos and the whole text is kept.
    const std::string type = Lower(request.contentType.substr(0, request.contentType.find(';')));
    if (type != "application/x-www-form-urlencoded") {
      return Failure(Codes::kBadRequest, "se espera un formulario application/x-www-form-urlencoded");
    }
    std::string error;
    auto form = Form::Parse(request.body, error);
    if (!form) return Failure(Codes::kBadRequest, error);
    Fields fields(std::move(*form));
    if (call == "users/loginFromApp") return LoginParent(fields, request);
    if (call == "users/registerFromApp") return Register(fields, request);
    if (call == "users/logOut") return LogOut(fields);
    if (call == "users/newPass") return NewPassword(fields, request);
    // What is left at this point is one of kUploadPaths, as isPost let nothing else through.
    return Upload(call, fields, request);
  } catch (const StoreError& e) {
    // The client gets a general message; the store's own text goes to the note and stays out of
    // the body.
    ApiAnswer a = Failure(Codes::kServerError, "error interno del servidor, intentalo mas tarde", 503);
    a.note = std::string("store: ") + e.what();
    return a;
  }
}

std::int64_t Api::Now() const { return settings_.unixNow ? settings_.unixNow() : Dates::UnixNow(); }

// The store receives just the digest, so the token returned here cannot be read back later.
// SessionValid() digests what it is given in the same way to find it.
std::string Api::NewSession(const std::string& subject, const std::string& deviceId) {
  std::string token = Crypto::NewSecret();
  store_.AddToken(Crypto::Digest(token), subject, deviceId, Now());
  return token;
}

ApiAnswer Api::Probe() {
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "ok"}};
  return a;
}

// Returns nothing when the project is accepted, otherwise the refusal to send. Empty and overlong
// names are turned away without asking the store.
std::optional<ApiAnswer> Api::CheckProject(const std::string& project) {
  if (project.empty() || project.size() > kMaxId)
    return Failure(Codes::kUnknownProject, "proyecto desconocido");
  {
    // The inner block ends the shared lock before the store is asked and before the exclusive lock
    // is taken; a thread that asked for the exclusive lock while still holding the shared one
    // would deadlock.
    std::shared_lock lock(knownProjectsMutex_);
    if (knownProjects_.count(project)) return std::nullopt;
  }
  if (!store_.ProjectExists(project)) return Failure(Codes::kUnknownProject, "proyecto desconocido");
  // Just projects that were found are remembered, so an unknown name is looked up again and one
  // created later is recognised at once.
  std::unique_lock lock(knownProjectsMutex_);
  knownProjects_.insert(project);
  return std::nullopt;
}

// On success student is filled; otherwise refusal holds the answer to send, so callers test
// student. The id is tried first and the code second, and the code just where acceptCode allows
// it.
Api::Resolved Api::ResolveStudent(const std::string& idOrCode, const std::string& project,
                                  const ApiRequest& request, bool acceptCode) {
  Resolved r;
  if (auto refusal = CheckProject(project)) {
    r.refusal = *refusal;
    return r;
  }
  // A known id is always served. Codes can be guessed (the code form of getAllData) and count on the
  // address's code counter; an unknown id counts on a counter of its own, which never blocks a known id.
  std::optional<Student> student;
  // An empty or overlong value is not looked up, but it still goes through the counters below as a
  // failure.
  const bool fits = !idOrCode.empty() && idOrCode.size() <= kMaxId;
  if (fits) student = store_.FindStudent(idOrCode);
  if (!student && acceptCode) {
    Attempt attempt(codeFailures_, AddressKey(request.clientAddress));
    if (!attempt) {
      r.refusal = Failure(Codes::kTooManyAttempts, "demasiados intentos fallidos, espera unos minutos");
      return r;
    }
    // Codes are looked up in capitals, as in LoginStudent(), while the id above is used exactly as
    // received.
    if (fits) student = store_.FindStudentByCode(Upper(idOrCode));
    if (!student) attempt.Keep();
  }
  if (!student) {
    // Reserved and kept at once, because the look-up has already failed. When the limit has been
    // reached the reservation is refused and the answer changes from "unknown" to "too many
    // attempts".
    Attempt attempt(unknownIds_, AddressKey(request.clientAddress));
    attempt.Keep();
    r.refusal = attempt
                    ? Failure(Codes::kUnknownStudent, "alumno desconocido")
                    : Failure(Codes::kTooManyAttempts, "demasiados intentos fallidos, espera unos minutos");
    return r;
  }
  if (student->project != project) {
    r.refusal = Failure(Codes::kOtherProject, "el alumno no pertenece a este proyecto");
    return r;
  }
  r.student = std::move(student);
  return r;
}

// The parameters are the code, the project and the device, in that order.
ApiAnswer Api::LoginStudent(const std::vector<std::string>& params, const ApiRequest& request) {
  if (params.size() != 3)
    return Failure(Codes::kBadRequest, "se esperan el codigo, el proyecto y el dispositivo");
  if (params[2].size() > kMaxDevice)
    return Failure(Codes::kBadRequest, "identificador de dispositivo demasiado largo");
  const std::string code = Upper(params[0]);
  if (auto refusal = CheckProject(params[1])) return *refusal;
  // Codes can be guessed: the attempt is reserved before the look-up and kept when it fails.
  Attempt attempt(codeFailures_, AddressKey(request.clientAddress));
  if (!attempt) return Failure(Codes::kTooManyAttempts, "demasiados intentos fallidos, espera unos minutos");
  std::optional<Student> student;
  if (!code.empty() && code.size() <= kMaxId) student = store_.FindStudentByCode(code);
  // A code from another project gets the same answer as one that does not exist and counts as a
  // failure too, so the reply does not reveal that the code is in use elsewhere.
  if (!student || student->project != params[1]) {
    attempt.Keep();
    return Failure(Codes::kUnknownStudent, "codigo de alumno no valido");
  }
  NewSession(student->id, params[2]);
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk},
            {"MESSAGE", "ok"},
            {"studentId", student->id},
            {"points", student->points},
            {"lastUpdate", student->lastUpdate}};
  a.note = "student login";
  return a;
}

ApiAnswer Api::LoginParent(Fields& f, const ApiRequest& request) {
  const std::string email = f.Text("email", kMaxEmail);
  const std::string password = f.Text("password", kMaxPassword);
  const std::string project = f.Text("proyectId", kMaxId);
  const std::string device = f.Text("deviceId", kMaxDevice);
  // Nothing is looked up or counted for a malformed form.
  if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
  if (auto refusal = CheckProject(project)) return *refusal;
  // Both attempts are reserved before the password is checked, so parallel guesses cannot overrun either
  // limit; a wrong password keeps both, an unknown e-mail the address's only.
  const std::string emailKey = "mail:" + project + ":" + Lower(email);
  Attempt perEmail(emailFailures_, emailKey);
  if (!perEmail) return Failure(Codes::kTooManyAttempts, "demasiados intentos fallidos, espera unos minutos");
  // If the address is refused, the return gives back the e-mail's reservation, so a blocked
  // address does not use up the account's own allowance.
  Attempt perAddress(passwordAddress_, AddressKey(request.clientAddress));
  if (!perAddress)
    return Failure(Codes::kTooManyAttempts, "demasiados intentos fallidos, espera unos minutos");
  const auto account = store_.FindAccountByEmail(project, email);
  if (!account) {
    perAddress.Keep();
    return Failure(Codes::kUnknownEmail, "el e-mail no esta registrado");
  }
  if (!Crypto::VerifyPassword(account->passwordHash, password)) {
    perEmail.Keep();
    perAddress.Keep();
    return Failure(Codes::kWrongPassword, "contrasena incorrecta");
  }
  // A good login wipes the failures of this e-mail. The address's earlier failures stay, and just
  // this attempt is given back, so logging in to one account does not reset the count of guesses
  // made at others.
  emailFailures_.Clear(emailKey);
  const std::string token = NewSession(account->id, device);
  const auto students = store_.StudentsOfAccount(account->id);
  // Starting from an array makes an account without students send [] and not null.
  json list = json::array();
  for (const Student& s : students) list.push_back(StudentJson(s));
  std::string last = account->lastStudentId;
  // An account with no recorded last student is given the first in its list; with no students
  // either, the field stays empty.
  if (last.empty() && !students.empty()) last = students.front().id;
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk},
            {"MESSAGE", "ok"},
            {"USER",
             {{"userId", account->id}, {"email", account->email}, {"token", token}, {"lastStudentId", last}}},
            {"STUDENTS", list}};
  a.note = "parent login";
  return a;
}

// An empty result means the password is accepted. The minimum is counted in UTF-16 units and the
// maximum in bytes: "contraseña" counts as 10 for the minimum and 11 for the maximum.
std::string Api::PasswordRule(const std::string& password) const {
  if (Utf16Length(password) < static_cast<std::size_t>(settings_.passwordMinLength)) {
    return "la contrasena debe tener al menos " + std::to_string(settings_.passwordMinLength) + " caracteres";
  }
  if (password.size() > kMaxPassword) return "la contrasena es demasiado larga";
  return {};
}

ApiAnswer Api::Register(Fields& f, const ApiRequest& request) {
  const std::string email = f.Text("email", kMaxEmail);
  const std::string password = f.Text("password", kMaxPassword);
  const std::string project = f.Text("proyectId", kMaxId);
  // The game names no device when it registers; a device named is where the new session lives.
  const std::string device = f.Text("deviceId", kMaxDevice, false);
  if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
  if (auto refusal = CheckProject(project)) return *refusal;
  // The registration form's rules, checked here too: an e-mail with "@" and ".", a long enough password.
  if (email.find('@') == std::string::npos || email.find('.') == std::string::npos ||
      email.find_first_of(" <>,;\"") != std::string::npos) {
    return Failure(Codes::kRegistrationRule, "el e-mail no es valido");
  }
  if (const std::string rule = PasswordRule(password); !rule.empty()) {
    return Failure(Codes::kRegistrationRule, rule);
  }
  // Every registration that reaches the database counts, made or refused; one that fails on the server's
  // side is given back.
  Attempt attempt(registrations_, AddressKey(request.clientAddress));
  if (!attempt)
    return Failure(Codes::kTooManyAttempts, "demasiados registros desde esta conexion, intentalo mas tarde");
  // Looking first avoids the costly password hash for an e-mail already in use. It does not
  // replace the check at creation, since another request may register the same e-mail in between.
  if (store_.FindAccountByEmail(project, email)) {
    attempt.Keep();
    return Failure(Codes::kEmailInUse, "el e-mail ya esta registrado");
  }
  Account account;
  account.id = Crypto::NewId();
  account.project = project;
  account.email = email;
  account.passwordHash = Crypto::HashPassword(password);
  // An empty hash means hashing failed. Returning before Keep() gives the attempt back, and no
  // account is created.
  if (account.passwordHash.empty())
    return Failure(Codes::kServerError, "no se ha podido guardar la contrasena", 503);
  std::vector<Student> players;
  // The account starts with one student for each default player of the catalogue, each with an id
  // of its own but the same clothes and handedness as its model.
  for (const DefaultPlayer& p : catalogue_.defaultPlayers()) {
    Student s;
    s.id = Crypto::NewId();
    s.project = project;
    s.accountId = account.id;
    s.name = p.name;
    s.surname = p.surname;
    s.zurdo = p.leftHanded ? 1 : 0;
    s.lastUpdate = Dates::kNever;
    s.worn = p.worn;
    players.push_back(s);
  }
  // Points at the first of the new players, or is empty if the catalogue has none.
  account.lastStudentId = players.empty() ? "" : players.front().id;
  const std::string token = Crypto::NewSecret();
  // Account, players and session go to the store in one call. A false result is answered as an
  // e-mail in use, which covers two registrations that both passed the look-up above.
  const bool created = store_.CreateAccount(account, players, NewToken{Crypto::Digest(token), device, Now()});
  // Placed after the store call on purpose: if that throws, this line is not reached and the
  // attempt is given back.
  attempt.Keep();
  if (!created) return Failure(Codes::kEmailInUse, "el e-mail ya esta registrado");
  json students = json::array(), costumes = json::array();
  // Both lists are filled in the same loop, so entry i of "COSTUMES" belongs to entry i of
  // "STUDENTS".
  for (const Student& s : players) {
    students.push_back(StudentJson(s));
    costumes.push_back(CostumesJson(s));
  }
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk},
            {"MESSAGE", "ok"},
            {"USER",
             {{"userId", account.id},
              {"email", account.email},
              {"token", token},
              {"lastStudentId", account.lastStudentId}}},
            {"STUDENTS", students},
            {"COSTUMES", costumes}};
  a.note = "registered, " + std::to_string(players.size()) + " players";
  return a;
}

// Despite its name, the field "studentId" may hold an account's id or a student's; the account is
// tried first. Either one has to belong to the project named.
ApiAnswer Api::LogOut(Fields& f) {
  const std::string subject = f.Text("studentId", kMaxId);
  const std::string project = f.Text("proyectId", kMaxId);
  const std::string device = f.Text("deviceId", kMaxDevice);
  if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
  if (auto refusal = CheckProject(project)) return *refusal;
  if (const auto account = store_.FindAccount(subject)) {
    if (account->project != project)
      return Failure(Codes::kOtherProject, "la cuenta no pertenece a este proyecto");
  } else if (const auto student = store_.FindStudent(subject)) {
    if (student->project != project)
      return Failure(Codes::kOtherProject, "el alumno no pertenece a este proyecto");
  } else {
    return Failure(Codes::kUnknownAccount, "cuenta desconocida");
  }
  // Ends the sessions of this subject on this device; those on other devices are left. Finding
  // none to end still counts as success.
  const int ended = store_.DeleteTokens(subject, device);
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "sesion cerrada"}};
  a.note = "logout, " + std::to_string(ended) + " sessions ended";
  return a;
}

ApiAnswer Api::NewPassword(Fields& f, const ApiRequest& request) {
  const std::string email = f.Text("email", kMaxEmail);
  if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
  // Every request counts on the address (known e-mails or not); a mail sent counts on the e-mail too.
  Attempt perEmail(mails_, "newpass:" + Lower(email));
  if (!perEmail) return Failure(Codes::kTooManyAttempts, "demasiadas peticiones, espera unos minutos");
  Attempt perAddress(mailAddress_, AddressKey(request.clientAddress));
  if (!perAddress) return Failure(Codes::kTooManyAttempts, "demasiadas peticiones, espera unos minutos");
  perAddress.Keep();
  const auto accounts = store_.AccountsWithEmail(email);
  // perEmail has not been kept yet, so an unknown e-mail costs the address one request and the
  // e-mail nothing.
  if (accounts.empty()) return Failure(Codes::kUnknownEmail, "el e-mail no esta registrado");
  // Kept before sending, so a mail that fails still counts. It counts once for the request,
  // however many accounts share the e-mail.
  perEmail.Keep();
  // The lifetime is in seconds: 3600 gives "60 minutos", and a part of a minute is dropped.
  const auto minutes = settings_.resetLinkLifetime.count() / 60;
  for (const Account& account : accounts) {
    const std::string secret = Crypto::NewSecret();
    // The digest is stored before the mail leaves, so the link already works when it arrives. The
    // secret itself goes just into the mail.
    store_.AddResetLink(Crypto::Digest(secret), account.id, Now() + settings_.resetLinkLifetime.count());
    Mail mail = PasswordResetMail(account.email, secret, minutes, settings_.publicUrl);
    std::string error;
    // The first failure ends the loop: mails already sent keep their working links, and the
    // accounts after it get none.
    if (!mailer_.Send(mail, error)) {
      ApiAnswer a = Failure(Codes::kServerError, "no se ha podido enviar el correo", 200);
      a.note = "mail failed: " + error;
      return a;
    }
  }
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "te hemos enviado un correo"}};
  a.note = "reset mail sent";
  return a;
}

// Each kind follows the same order: read its fields, test ok(), resolve the student, write. A
// malformed form therefore costs no student look-up and no unknown id attempt.
ApiAnswer Api::Upload(const std::string& kind, Fields& f, const ApiRequest& request) {
  const std::string studentId = f.Text("studentId", kMaxId);
  const std::string project = f.Text("proyectId", kMaxId);
  WriteHeader h;
  h.kind = kind;
  h.date = f.Date("lastUpdate", h.dateText);
  if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
  // A write never counts as later than the moment the server receives it: a device whose clock ran ahead
  // (or a date such as 12/31/9999) would otherwise hold its rows against every real change made after its
  // clock was corrected. The game stamps its changes in the server's time, read from each answer's Date
  // header; the journal keeps what was sent.
  if (const std::int64_t received = Dates::FromUnix(Now()); h.date > received) {
    // Sent at 10:00 with a date of 12:00, the write counts as 10:00 and 12:00 is kept here. For a
    // date that is not ahead this field is left as it was.
    h.sentDateText = h.dateText;
    h.date = received;
    h.dateText = Dates::Format(received);
  }

  // The branches below have to cover every entry of kUploadPaths. A path added there without a
  // branch would keep this starting value and be answered "guardado" with nothing written.
  WriteOutcome outcome = WriteOutcome::Applied;
  // Returns a refusal, or nothing once h is complete. It has to run before any store call, as it
  // fills in the student's id and the form's JSON for the journal.
  auto resolve = [&]() -> std::optional<ApiAnswer> {
    Resolved r = ResolveStudent(studentId, project, request, false);
    if (!r.student) return r.refusal;
    h.studentId = r.student->id;
    h.fieldsJson = f.Journal().dump();
    return std::nullopt;
  };
  // Reads the fields shared by saving and resetting a profile. Like other reads it just records
  // problems, so ok() has to be tested after calling it.
  auto profile = [&f]() {
    ProfileWrite w;
    w.name = f.Text("nombre", kMaxName);
    w.surname = f.Text("apellido", kMaxName);
    w.zurdo = f.Int("zurdo", 0, 1);
    for (std::size_t i = 0; i < kWornFields.size(); ++i) w.worn[i] = f.Text(kWornFields[i], kMaxId);
    return w;
  };

  if (kind == "fenda/saveProgress") {
    ProgressWrite w;
    w.points = f.Int("robPoints", 0, 1000000);
    w.row.stars = f.Int("success", 0, 100000);
    w.row.slotId = f.Text("slotId", kMaxId);
    w.row.course = f.Int("course", 0, 100);
    w.row.comodines = f.Int("comodines", 0, 100000);
    // Tested together with ok() so that a missing slotId is reported as missing; "empty" is said
    // just when the form is otherwise good.
    if (f.ok() && w.row.slotId.empty()) return Failure(Codes::kBadRequest, "el campo slotId esta vacio");
    if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
    if (auto refusal = resolve()) return *refusal;
    // The area is taken from the catalogue by slot and not from the form, so the device has no say
    // in it.
    w.row.areaId = catalogue_.AreaOf(w.row.slotId);
    outcome = store_.SaveProgress(h, w);
  } else if (kind == "fenda/saveBotData") {
    RobotSessionWrite w;
    w.points = f.Int("robPoints", 0, 1000000);
    w.success = f.Int("success", 0, 100000);
    w.failedSlots = f.Text("slotIdFailed", kMaxList);
    // The length comes first: front() and back() are undefined on an empty string, and a lone "["
    // or "]" is too short to be a list. "[]" passes as an empty one.
    if (f.ok() && (w.failedSlots.size() < 2 || w.failedSlots.front() != '[' || w.failedSlots.back() != ']')) {
      return Failure(Codes::kBadRequest, "el campo slotIdFailed debe ir entre corchetes");
    }
    if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
    if (auto refusal = resolve()) return *refusal;
    outcome = store_.SaveRobotSession(h, w);
  } else if (kind == "fenda/updateRobotScore") {
    const int points = f.Int("puntos", 0, 1000000);
    if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
    if (auto refusal = resolve()) return *refusal;
    outcome = store_.UpdateRobotScore(h, points);
  } else if (kind == "fenda/saveAvatarData" || kind == "fenda/resetUserData") {
    const ProfileWrite w = profile();
    if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
    if (auto refusal = resolve()) return *refusal;
    // Both kinds send the same profile fields; which store call receives them is the whole
    // difference.
    outcome = kind == "fenda/saveAvatarData" ? store_.SaveProfile(h, w) : store_.ResetStudent(h, w);
  } else if (kind == "fenda/saveAvatarElement") {
    WonItem item;
    item.item = f.Text("idCostumeItem", kMaxId);
    item.equippedByDefault = f.Int("equippedByDefault", 0, 1000);
    // Kept as text: its length and characters are checked, but it is not parsed as a date.
    item.dateWon = f.Text("dateWhenAvaliable", 40);
    item.category = f.Int("categorie", 0, 7);
    if (f.ok() && item.item.empty()) return Failure(Codes::kBadRequest, "el campo idCostumeItem esta vacio");
    if (!f.ok()) return Failure(Codes::kBadRequest, f.error());
    if (auto refusal = resolve()) return *refusal;
    outcome = store_.SaveWonItem(h, item);
  }

  ApiAnswer a;
  if (outcome == WriteOutcome::Applied) {
    a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "guardado"}, {"APPLIED", 1}};
    a.note = "applied";
  } else {
    // Kept in the journal, not applied: the server holds newer data for this, which the device will
    // download at its next synchronisation. The calls judged on "CODE" > 0 hear it as 2.
    const bool positiveFamily =
        kind == "fenda/saveProgress" || kind == "fenda/saveBotData" || kind == "fenda/updateRobotScore";
    // "APPLIED" tells a written change from a superseded one in all kinds, whereas "CODE" does so
    // just for the three kinds listed above.
    a.body = {{"CODE", positiveFamily ? Codes::kSuperseded : Codes::kOk},
              {"MESSAGE", "recibido; el servidor ya tenia datos mas recientes"},
              {"APPLIED", 0}};
    a.note = "superseded";
  }
  return a;
}

ApiAnswer Api::AllData(const std::vector<std::string>& params, const ApiRequest& request) {
  if (params.size() != 2) return Failure(Codes::kBadRequest, "se esperan el alumno y el proyecto");
  // A school student's device asks with the code as typed; everyone else with the id.
  Resolved r = ResolveStudent(params[0], params[1], request, true);
  if (!r.student) return r.refusal;
  Student& s = *r.student;
  // A player never wears neither body nor face (the game cannot read such a player back): one that has
  // worn nothing yet, such as a new school student, is dressed as the catalogue's first default player.
  if (s.worn[0].empty() && s.worn[1].empty() && !catalogue_.defaultPlayers().empty()) {
    // Changes the copy used for this answer; nothing is written to the store, so the student stays
    // undressed there until a profile is saved.
    s.worn = catalogue_.defaultPlayers().front().worn;
  }
  json progress = json::array();
  // Uses the resolved id, not params[0], which may be a student code.
  for (const ProgressRow& p : store_.Progress(s.id)) {
    progress.push_back({{"slotId", p.slotId},
                        {"course", p.course},
                        {"stars", p.stars},
                        {"comodines", p.comodines},
                        {"areaId", p.areaId},
                        {"lastUpdate", Dates::Format(p.updated)}});
  }
  json won = json::array();
  for (const WonItem& w : store_.WonItems(s.id)) {
    won.push_back({{"idUser", s.id},
                   {"idCostumeItem", w.item},
                   {"dateWhenAvaliable", w.dateWon},
                   {"categorie", w.category},
                   {"equippedByDefault", w.equippedByDefault}});
  }
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk},
            {"MESSAGE", "ok"},
            {"userData",
             {{"studentId", s.id},
              {"points", s.points},
              {"lastUpdate", s.lastUpdate},
              {"resetDate", Dates::Format(s.resetDate)},
              {"name", s.name},
              {"surname", s.surname},
              {"zurdo", s.zurdo}}},
            {"progres", progress},
            {"progresDated", 1},
            {"CostumesEquipedByUser", CostumesJson(s)},
            {"CostumesAvailablesByUser", won}};
  return a;
}

ApiAnswer Api::LastUpdate(const std::vector<std::string>& params, const ApiRequest& request) {
  if (params.size() != 2) return Failure(Codes::kBadRequest, "se esperan el alumno y el proyecto");
  // Codes are not accepted here, so a student code is answered as an unknown student and counts
  // against the address.
  Resolved r = ResolveStudent(params[0], params[1], request, false);
  if (!r.student) return r.refusal;
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "ok"}, {"LastUpdate", r.student->lastUpdate}};
  return a;
}

ApiAnswer Api::Refuerzos(const std::vector<std::string>& params, const ApiRequest& request) {
  if (params.size() != 2) return Failure(Codes::kBadRequest, "se esperan el alumno y el proyecto");
  Resolved r = ResolveStudent(params[0], params[1], request, false);
  if (!r.student) return r.refusal;
  // A student with nothing to reinforce gets an empty list, not null.
  json list = json::array();
  for (const Reinforcement& x : store_.Reinforcements(r.student->id)) {
    list.push_back({{"slotId", x.slotId}, {"course", x.course}});
  }
  ApiAnswer a;
  a.body = {{"CODE", Codes::kOk}, {"MESSAGE", "ok"}, {"REFUERZOS", list}};
  return a;
}

// Returns an empty text on success and otherwise the message to show. It needs no project:
// accounts in any project and teachers with this e-mail are tried.
std::string Api::ChangePassword(const std::string& email, const std::string& current, const std::string& next,
                                const std::string& clientAddress) {
  // Checked before any attempt is reserved, so a new password that breaks the rule costs nothing.
  if (const std::string rule = PasswordRule(next); !rule.empty()) return "La nueva " + rule + ".";
  // The "page:" key keeps these failures apart from those of LoginParent(), which uses "mail:" in
  // the same limiter, so failures here do not block the game's login by e-mail. The address
  // counter below is shared by both.
  Attempt perEmail(emailFailures_, "page:" + Lower(email));
  if (!perEmail) return "Demasiados intentos fallidos. Espera unos minutos.";
  Attempt perAddress(passwordAddress_, AddressKey(clientAddress));
  if (!perAddress) return "Demasiados intentos fallidos. Espera unos minutos.";
  bool changed = false;
  for (const Account& account : store_.AccountsWithEmail(email)) {
    // Just the entries that open with the current password change. Of three accounts with this
    // e-mail where two share the password, those two get the new one and the third keeps its own.
    if (!Crypto::VerifyPassword(account.passwordHash, current)) continue;
    // Hashed anew for each entry, and an empty hash stops before anything is stored for it.
    const std::string hash = Crypto::HashPassword(next);
    if (hash.empty()) return "No se ha podido guardar la contrasena. Intentalo mas tarde.";
    store_.SetPassword(account.id, hash);
    changed = true;
  }
  for (const Teacher& teacher : store_.TeachersWithEmail(email)) {
    if (!Crypto::VerifyPassword(teacher.passwordHash, current)) continue;
    const std::string hash = Crypto::HashPassword(next);
    if (hash.empty()) return "No se ha podido guardar la contrasena. Intentalo mas tarde.";
    store_.SetTeacherPassword(teacher.id, hash);
    changed = true;
  }
  // One match among accounts or teachers is enough for success; the attempt counts as a failure
  // just when nothing matched.
  if (!changed) {
    perEmail.Keep();
    perAddress.Keep();
    return "El e-mail o la contrasena actual no son correctos.";
  }
  return {};
}

bool Api::SessionValid(const std::string& token) {
  // The length test spares the store look-ups for text that cannot be a token. The second value is
  // the oldest creation time still accepted: at 1000 with a lifetime of 300, that is 700.
  return token.size() == 64 &&
         store_.TokenExists(Crypto::Digest(token), Now() - settings_.appTokenLifetime.count());
}

// The "p." prefix marks a teacher's secret, which is checked by computing it again; others are
// looked up by digest among the stored links.
bool Api::ResetLinkUsable(const std::string& linkSecret) {
  if (linkSecret.rfind("p.", 0) == 0) return TeacherOfResetSecret(linkSecret).has_value();
  return !linkSecret.empty() && linkSecret.size() <= 128 &&
         store_.ResetLinkUsable(Crypto::Digest(linkSecret), Now());
}

// Builds "p.id.expires.mac", for example "p.t7.1700000000." followed by the code. Nothing is
// stored: the code is computed from the current password hash, so once that hash changes, links
// made before no longer match. The text and its order have to stay in step with
// TeacherOfResetSecret().
std::string Api::TeacherResetSecret(const Teacher& teacher, std::int64_t expires) const {
  const std::string head = "p." + teacher.id + "." + std::to_string(expires);
  return head + "." + Crypto::Mac(teacher.passwordHash, "restablecer-profesorado:" + head);
}

std::optional<Teacher> Api::TeacherOfResetSecret(const std::string& secret) {
  if (secret.size() > 200 || secret.rfind("p.", 0) != 0) return std::nullopt;
  // In "p.t7.1700000000.mac" the dots found are at 4 and 15, which gives the id "t7" and the ten
  // digits between them. An id with a dot in it would leave text other than digits in the middle
  // and be refused.
  const auto dot = secret.find('.', 2);
  const auto last = secret.rfind('.');
  if (dot == std::string::npos || last <= dot) return std::nullopt;
  const std::string id = secret.substr(2, dot - 2);
  const std::string expiresText = secret.substr(dot + 1, last - dot - 1);
  // Eighteen digits fit in 64 bits, so stoll below cannot overflow or throw.
  if (expiresText.empty() || expiresText.size() > 18 ||
      !std::all_of(expiresText.begin(), expiresText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::int64_t expires = std::stoll(expiresText);
  // The link is already over in the very second it names.
  if (expires <= Now()) return std::nullopt;
  const auto teacher = store_.FindTeacher(id);
  if (!teacher) return std::nullopt;
  // The whole secret is built again from the stored teacher and compared, so a changed id, date or
  // code fails. So does a date written with leading zeros, as the rebuilt text has none.
  const std::string expected = TeacherResetSecret(*teacher, expires);
  if (expected.size() != secret.size() || !Crypto::Equal(expected, secret)) return std::nullopt;
  return teacher;
}

// Returns "limite" when a limit is reached, "correo" when sending fails, and an empty text
// otherwise. Its keys are those of NewPassword(), so requests from the game and from here use up
// the same allowance.
std::string Api::SendResetMail(const std::string& email, const std::string& clientAddress) {
  // The game's limits: every request counts on the address, a mail sent on the e-mail too.
  Attempt perEmail(mails_, "newpass:" + Lower(email));
  if (!perEmail) return "limite";
  Attempt perAddress(mailAddress_, AddressKey(clientAddress));
  if (!perAddress) return "limite";
  perAddress.Keep();
  std::vector<std::pair<std::string, std::string>> links;  // address, secret
  for (const Account& account : store_.AccountsWithEmail(email)) {
    const std::string secret = Crypto::NewSecret();
    store_.AddResetLink(Crypto::Digest(secret), account.id, Now() + settings_.resetLinkLifetime.count());
    links.emplace_back(account.email, secret);
  }
  for (const Teacher& teacher : store_.TeachersWithEmail(email))
    links.emplace_back(teacher.email,
                       TeacherResetSecret(teacher, Now() + settings_.resetLinkLifetime.count()));
  // An unknown e-mail gives the same empty result as a mail that was sent, so the caller cannot
  // tell them apart. The request still counts on the address.
  if (links.empty()) return {};
  perEmail.Keep();
  const auto minutes = settings_.resetLinkLifetime.count() / 60;
  // Accounts come first and teachers after, and the first mail that fails ends the sending.
  for (const auto& [to, secret] : links) {
    Mail mail = PasswordResetMail(to, secret, minutes, settings_.publicUrl);
    std::string error;
    if (!mailer_.Send(mail, error)) return "correo";
  }
  return {};
}

std::string Api::ResetPassword(const std::string& linkSecret, const std::string& next) {
  // Tested before the link is looked at, so a refused password leaves the link unused and the user
  // can try again with it.
  if (const std::string rule = PasswordRule(next); !rule.empty()) return "La nueva " + rule + ".";
  if (linkSecret.rfind("p.", 0) == 0) {
    const auto teacher = TeacherOfResetSecret(linkSecret);
    if (!teacher) return "El enlace no es valido o ha caducado.";
    const std::string hash = Crypto::HashPassword(next);
    if (hash.empty()) return "No se ha podido guardar la contrasena. Intentalo mas tarde.";
    // Storing the new hash is also what ends the link, since its code was computed from the old
    // one.
    store_.SetTeacherPassword(teacher->id, hash);
    return {};
  }
  if (linkSecret.empty() || linkSecret.size() > 128) return "El enlace no es valido o ha caducado.";
  const std::string hash = Crypto::HashPassword(next);
  if (hash.empty()) return "No se ha podido guardar la contrasena. Intentalo mas tarde.";
  // The link and the new hash go to the store in a single call, which is why the hash is made
  // beforehand. A false result is answered as an invalid or expired link.
  if (!store_.ResetPasswordWithLink(Crypto::Digest(linkSecret), Now(), hash))
    return "El enlace no es valido o ha caducado.";
  return {};
}

// Logging in and registering hash or verify a password (argon2id, 64 MiB each): the HTTP layer runs
// them in a lane of their own.
bool Api::UsesPasswordHash(const std::string& method, const std::string& apiPath) {
  // These names have to match those in Handle(): a call renamed just there would no longer be
  // reported here as one that hashes.
  return method == "POST" && (apiPath == "users/loginFromApp" || apiPath == "users/registerFromApp");
}

}  // namespace tavol_backend
