#include "backend/WebPortal.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "backend/Api.h"
#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Form.h"

namespace tavol_backend {

namespace {

constexpr const char* kTeacherDevice = "web-profesorado";
constexpr const char* kFamilyDevice = "web-familia";
constexpr std::size_t kMaxName = 60;
constexpr std::size_t kMaxNewStudents = 60;

using Pages::Lang;
using Pages::Tr;

std::string Field(const WebRequest& r, const char* name) {
  const auto it = r.form.find(name);
  return it == r.form.end() ? std::string() : it->second;
}

std::string Query(const WebRequest& r, const char* name) {
  const auto it = r.query.find(name);
  return it == r.query.end() ? std::string() : it->second;
}

// 403: a forged form, or someone else's student or player (answered alike, so neither is revealed).
WebAnswer Forbidden(const Pages::Frame& frame, const char* note) {
  WebAnswer a;
  a.status = 403;
  a.html = Pages::Forbidden(frame);
  a.note = note;
  return a;
}

WebAnswer Redirect(const std::string& to, std::string cookie = {}) {
  WebAnswer a;
  a.status = 303;
  a.location = to;
  a.setCookie = std::move(cookie);
  return a;
}

std::string S(Lang lang, const Tr& text) { return std::string(Pages::T(lang, text)); }

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") + 1 - begin);
}

// The slot ids of a robot session's "[a,b]".
std::vector<std::string> FailedSlots(const std::string& text) {
  std::vector<std::string> ids;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) {
    part.erase(std::remove_if(part.begin(), part.end(),
                              [](char c) { return c == '[' || c == ']' || c == '"' || c == ' '; }),
               part.end());
    if (!part.empty()) ids.push_back(part);
  }
  return ids;
}

// A name's sorting key: lower case, Spanish and Valencian accents folded ("Álvaro" next to "alba").
std::string SortKey(const Student& s) {
  static const std::vector<std::pair<std::string, char>> kFolds = {
      {"á", 'a'}, {"à", 'a'}, {"é", 'e'}, {"è", 'e'}, {"í", 'i'}, {"ï", 'i'}, {"ó", 'o'}, {"ò", 'o'},
      {"ú", 'u'}, {"ü", 'u'}, {"ñ", 'n'}, {"ç", 'c'}, {"Á", 'a'}, {"À", 'a'}, {"É", 'e'}, {"È", 'e'},
      {"Í", 'i'}, {"Ó", 'o'}, {"Ò", 'o'}, {"Ú", 'u'}, {"Ü", 'u'}, {"Ñ", 'n'}, {"Ç", 'c'}};
  std::string text = s.name + " " + s.surname, key;
  for (std::size_t i = 0; i < text.size();) {
    bool folded = false;
    for (const auto& [from, to] : kFolds) {
      if (text.compare(i, from.size(), from) == 0) {
        // "ñ" sorts after "n".
        key += to;
        if (from == "ñ" || from == "Ñ") key += '~';
        i += from.size();
        folded = true;
        break;
      }
    }
    if (!folded) key += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
  }
  return key;
}

// A school's students in alphabetical order of name and surname.
std::vector<Student> Alphabetical(std::vector<Student> students) {
  std::stable_sort(students.begin(), students.end(),
                   [](const Student& a, const Student& b) { return SortKey(a) < SortKey(b); });
  return students;
}

// What a redirect's "hecho" says on the page it lands on.
std::string Done(Lang l, const std::string& what, const std::string& count) {
  if (what == "refuerzo") return S(l, {"Refuerzo guardado.", "Reforç guardat.", "Reinforcement saved."});
  if (what == "nombre") return S(l, {"Nombre guardado.", "Nom guardat.", "Name saved."});
  if (what == "borrado") return S(l, {"Alumno borrado.", "Alumne esborrat.", "Student removed."});
  if (what == "jugador")
    return S(l, {"Jugador borrado con todos sus datos.", "Jugador esborrat amb totes les seues dades.",
                 "Player deleted with all their data."});
  if (what == "anadidos" && !count.empty() && count.size() < 4 &&
      std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return S(l, {"Alumnos añadidos: ", "Alumnes afegits: ", "Students added: "}) + count + ".";
  }
  return {};
}

std::string WrongPassword(Lang l) {
  return S(
      l, {"La contraseña no es correcta.", "La contrasenya no és correcta.", "The password is not correct."});
}

std::string TooManyAttempts(Lang l) {
  return S(l, {"Demasiados intentos fallidos. Espera unos minutos.",
               "Massa intents fallits. Espera uns minuts.", "Too many failed attempts. Wait a few minutes."});
}

}  // namespace

WebPortal::WebPortal(Store& store, Api& api)
    : store_(store),
      api_(api),
      sessionLifetime_(api.settings().webSessionLifetime),
      unixNow_(api.settings().unixNow),
      emailFailures_(api.settings().failuresPerEmail, api.settings().failureWindow, api.settings().clock),
      addressFailures_(api.settings().failuresPerAddress, api.settings().failureWindow, api.settings().clock),
      confirmFailures_(10, api.settings().failureWindow, api.settings().clock) {}

std::int64_t WebPortal::Now() const { return unixNow_ ? unixNow_() : Dates::UnixNow(); }

std::optional<WebAnswer> WebPortal::Handle(const WebRequest& r) {
  const bool post = r.method == "POST";
  const std::string& p = r.path;
  if (p == "/web/profesorado" && !post) return Teacher(r);
  if (p == "/web/profesorado/entrar" && post) return SignIn(r, true);
  if (p == "/web/profesorado/alumno" && !post) return StudentDetail(r, Query(r, "id"));
  if (p == "/web/profesorado/refuerzos" && post) return SetReinforcement(r);
  if (p == "/web/profesorado/alumnos" && post) return AddStudents(r);
  if (p == "/web/profesorado/renombrar" && post) return RenameStudent(r);
  if (p == "/web/profesorado/borrar" && post) return RemoveStudent(r);
  if (p == "/web/profesorado/tarjetas" && !post) return Cards(r);
  if (p == "/web/profesorado/clase.csv" && !post) return Csv(r);
  if (p == "/web/profesorado/contrasena") return OwnPassword(r, true);
  if (p == "/web/familia" && !post) return Family(r);
  if (p == "/web/familia/entrar" && post) return SignIn(r, false);
  if (p == "/web/familia/datos.json" && !post) return Export(r);
  if (p == "/web/familia/borrar-jugador" && post) return DeletePlayer(r);
  if (p == "/web/familia/borrar-cuenta" && post) return DeleteAccount(r);
  if (p == "/web/familia/contrasena") return OwnPassword(r, false);
  if (p == "/web/olvido") return Forgotten(r);
  if (p == "/web/idioma" && !post) return Language(r);
  if (p == "/web/salir" && post) return SignOut(r);
  return std::nullopt;
}

bool WebPortal::UsesPasswordHash(const std::string& method, const std::string& path) {
  static const std::set<std::string> kPaths = {"/web/profesorado/entrar",     "/web/familia/entrar",
                                               "/web/cambiar-contrasena",     "/web/restablecer",
                                               "/web/profesorado/contrasena", "/web/familia/contrasena",
                                               "/web/familia/borrar-jugador", "/web/familia/borrar-cuenta"};
  return method == "POST" && kPaths.count(path) > 0;
}

Pages::Frame WebPortal::FrameFor(const WebRequest& r, const std::string& side) const {
  Pages::Frame f;
  f.lang = Pages::ChooseLang(r.languageCookie, r.acceptLanguage);
  f.path = r.path;
  f.side = side;
  return f;
}

std::optional<WebPortal::Session> WebPortal::Open(const WebRequest& r, bool teacher) {
  if (r.sessionSecret.size() != 64) return std::nullopt;
  const auto subject = store_.TokenSubject(Crypto::Digest(r.sessionSecret), Now() - sessionLifetime_.count());
  if (!subject) return std::nullopt;
  Session s;
  s.secret = r.sessionSecret;
  if (teacher) {
    s.teacher = store_.FindTeacher(*subject);
    if (!s.teacher) return std::nullopt;
  } else {
    s.account = store_.FindAccount(*subject);
    if (!s.account) return std::nullopt;
  }
  s.token = Crypto::Mac(s.secret, "formulario");
  return s;
}

bool WebPortal::TokenMatches(const WebRequest& r, const Session& s) const {
  const std::string sent = Field(r, "ficha");
  return sent.size() == s.token.size() && Crypto::Equal(sent, s.token);
}

std::string WebPortal::SessionCookie(const std::string& value, std::int64_t maxAge) const {
  const bool secure = api_.settings().publicUrl.rfind("https://", 0) == 0;
  return std::string(kCookie) + "=" + value +
         "; Path=/web; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge) +
         (secure ? "; Secure" : "");
}

WebAnswer WebPortal::SignIn(const WebRequest& r, bool teacher) {
  const std::string email = Field(r, "email");
  const std::string password = Field(r, "password");
  const std::string back = teacher ? "/web/profesorado" : "/web/familia";
  Pages::Frame frame = FrameFor(r, teacher ? "profesorado" : "familia");
  frame.path = back;
  const Lang l = frame.lang;
  auto login = [&](const std::string& message) {
    return teacher ? Pages::TeacherLoginPage(frame, message) : Pages::FamilyLoginPage(frame, message);
  };
  WebAnswer refused;
  refused.html =
      login(S(l, {"El e-mail o la contraseña no son correctos.",
                  "L'e-mail o la contrasenya no són correctes.", "The e-mail or password is not correct."}));
  refused.note = "web sign-in refused";
  if (email.size() > 254 || password.size() > 1024) return refused;
  // Reserved before the passwords are checked, so parallel guesses cannot overrun the limits; a success
  // gives both back.
  const std::string emailKey = std::string(teacher ? "teacher:" : "family:") + EmailKey(email);
  const std::string addressKey = "addr:" + r.clientAddress;
  const bool allowed = emailFailures_.TryAcquire(emailKey);
  if (!allowed || !addressFailures_.TryAcquire(addressKey)) {
    if (allowed) emailFailures_.Release(emailKey);
    refused.html = login(TooManyAttempts(l));
    return refused;
  }
  std::optional<std::string> subject;
  if (teacher) {
    for (const auto& t : store_.TeachersWithEmail(email)) {
      if (Crypto::VerifyPassword(t.passwordHash, password)) subject = t.id;
    }
  } else {
    for (const auto& a : store_.AccountsWithEmail(email)) {
      if (Crypto::VerifyPassword(a.passwordHash, password)) subject = a.id;
    }
  }
  if (!subject) return refused;  // both attempts stay counted
  emailFailures_.Release(emailKey);
  addressFailures_.Release(addressKey);
  const std::string secret = Crypto::NewSecret();
  store_.AddToken(Crypto::Digest(secret), *subject, teacher ? kTeacherDevice : kFamilyDevice, Now());
  WebAnswer a = Redirect(back, SessionCookie(secret, sessionLifetime_.count()));
  a.note = "web sign-in";
  return a;
}

WebAnswer WebPortal::SignOut(const WebRequest& r) {
  const bool family = Field(r, "volver") == "familia";
  // A session of either side ends here, whichever page it returns to.
  auto session = Open(r, true);
  if (!session) session = Open(r, false);
  if (session && !TokenMatches(r, *session)) {
    WebAnswer a;
    a.status = 403;
    a.html = Pages::Forbidden(FrameFor(r, family ? "familia" : "profesorado"));
    a.note = "form token refused";
    return a;
  }
  if (session) store_.DeleteToken(Crypto::Digest(r.sessionSecret));
  return Redirect(family ? "/web/familia" : "/web/profesorado", SessionCookie("", 0));
}

WebAnswer WebPortal::Language(const WebRequest& r) {
  const std::string chosen = Query(r, "l");
  std::string back = Query(r, "volver");
  // Only back to one of this server's pages.
  if (back.rfind("/web/", 0) != 0 || back.find("//") != std::string::npos ||
      back.find('\\') != std::string::npos || back.find_first_of("\r\n") != std::string::npos) {
    back = "/web/familia";
  }
  if (chosen != "es" && chosen != "va" && chosen != "en") return Redirect(back);
  const bool secure = api_.settings().publicUrl.rfind("https://", 0) == 0;
  return Redirect(back, std::string(kLanguageCookie) + "=" + chosen +
                            "; Path=/web; HttpOnly; SameSite=Strict; Max-Age=31536000" +
                            (secure ? "; Secure" : ""));
}

WebAnswer WebPortal::Forgotten(const WebRequest& r) {
  const std::string side =
      (r.method == "POST" ? Field(r, "para") : Query(r, "para")) == "profesorado" ? "profesorado" : "familia";
  Pages::Frame frame = FrameFor(r, side);
  WebAnswer a;
  if (r.method != "POST") {
    a.html = Pages::ForgottenPage(frame, "", false);
    return a;
  }
  const std::string email = Trim(Field(r, "email"));
  const Lang l = frame.lang;
  if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos) {
    a.status = 400;
    a.html = Pages::ForgottenPage(
        frame, S(l, {"Escribe un e-mail válido.", "Escriu un e-mail vàlid.", "Type a valid e-mail."}), false);
    return a;
  }
  const std::string problem = api_.SendResetMail(email, r.clientAddress);
  if (problem == "limite") {
    a.status = 429;
    a.html = Pages::ForgottenPage(frame, TooManyAttempts(l), false);
    return a;
  }
  if (problem == "correo") {
    a.status = 503;
    a.html = Pages::ForgottenPage(frame,
                                  S(l, {"No se ha podido enviar el correo. Inténtalo más tarde.",
                                        "No s'ha pogut enviar el correu. Torna-ho a provar més tard.",
                                        "The mail could not be sent. Try again later."}),
                                  false);
    return a;
  }
  // The same answer whether or not the address has an account: the page tells nobody who is registered.
  a.html = Pages::ForgottenPage(
      frame,
      S(l, {"Si ese e-mail tiene una cuenta, te hemos enviado un enlace para elegir una contraseña nueva.",
            "Si aquest e-mail té un compte, t'hem enviat un enllaç per a triar una contrasenya nova.",
            "If that e-mail has an account, we have sent you a link to choose a new password."}),
      true);
  a.note = "web reset asked";
  return a;
}

WebAnswer WebPortal::OwnPassword(const WebRequest& r, bool teacher) {
  const std::string side = teacher ? "profesorado" : "familia";
  Pages::Frame frame = FrameFor(r, side);
  const Lang l = frame.lang;
  const auto session = Open(r, teacher);
  if (!session) return Redirect("/web/" + side);
  frame.token = session->token;
  WebAnswer a;
  if (r.method != "POST") {
    a.html = Pages::OwnPasswordPage(frame, "", false);
    return a;
  }
  if (!TokenMatches(r, *session)) return Forbidden(frame, "form token refused");
  auto refuse = [&](const std::string& message) {
    a.status = 400;
    a.html = Pages::OwnPasswordPage(frame, message, false);
    return a;
  };
  const std::string key = "addr:" + r.clientAddress;
  if (!confirmFailures_.Allowed(key)) return refuse(TooManyAttempts(l));
  const std::string current = Field(r, "actual"), next = Field(r, "nueva");
  const std::string& hash = teacher ? session->teacher->passwordHash : session->account->passwordHash;
  if (current.size() > 1024 || !Crypto::VerifyPassword(hash, current)) {
    confirmFailures_.Record(key);
    return refuse(WrongPassword(l));
  }
  if (next != Field(r, "repite"))
    return refuse(
        S(l, {"Las dos contraseñas nuevas no coinciden.", "Les dues contrasenyes noves no coincideixen.",
              "The two new passwords do not match."}));
  if (!api_.PasswordRule(next).empty() || next.size() > 1024)
    return refuse(S(l, {"La nueva contraseña necesita al menos 8 caracteres.",
                        "La contrasenya nova necessita almenys 8 caràcters.",
                        "The new password needs at least 8 characters."}));
  const std::string newHash = Crypto::HashPassword(next);
  if (newHash.empty()) return refuse("No se ha podido guardar la contraseña. Inténtalo más tarde.");
  // Every session ends, this one too: the page says to sign in again.
  if (teacher) {
    store_.SetTeacherPassword(session->teacher->id, newHash);
  } else {
    store_.SetPassword(session->account->id, newHash);
  }
  frame.token.clear();
  a.html = Pages::OwnPasswordPage(frame,
                                  S(l, {"Contraseña cambiada. Entra otra vez con la nueva.",
                                        "Contrasenya canviada. Torna a entrar amb la nova.",
                                        "Password changed. Sign in again with the new one."}),
                                  true);
  a.setCookie = SessionCookie("", 0);
  a.note = "web password changed";
  return a;
}

Pages::StudentSummary WebPortal::Summarise(const Student& s, Lang lang,
                                           std::vector<Pages::UnitProgress>* units) {
  const Catalogue& catalogue = api_.catalogue();
  Pages::StudentSummary sum;
  sum.id = s.id;
  sum.name = s.name;
  sum.surname = s.surname;
  sum.code = s.code;
  sum.points = s.points;
  const int level = catalogue.RobotLevelOf(s.points);
  if (level >= 0)
    sum.level =
        catalogue.robotLevels()[static_cast<std::size_t>(level)].names[static_cast<std::size_t>(lang)];
  sum.lastActivity = Pages::ShowDate(s.lastUpdate);
  std::map<std::string, int> stars;
  for (const ProgressRow& row : store_.Progress(s.id))
    stars[row.slotId] = std::max(stars[row.slotId], row.stars);
  std::set<std::string> failed;
  for (const RobotSessionRow& session : store_.RobotSessions(s.id)) {
    for (const std::string& id : FailedSlots(session.failedSlots)) failed.insert(id);
  }
  std::set<std::string> reinforced;
  for (const Reinforcement& r : store_.Reinforcements(s.id)) reinforced.insert(r.slotId);
  for (const CatalogueUnit& unit : catalogue.units()) {
    const auto it = stars.find(unit.id);
    const bool practised = it != stars.end();
    const bool mistakes = failed.count(unit.id) > 0;
    const bool reinforcement = reinforced.count(unit.id) > 0;
    if (practised) ++sum.practised;
    if (practised && it->second >= unit.stars) ++sum.completed;
    if (reinforcement) ++sum.reinforcements;
    if (units && (practised || mistakes || reinforcement)) {
      units->push_back({&unit, practised ? it->second : 0, practised, mistakes, reinforcement});
    }
  }
  return sum;
}

WebAnswer WebPortal::Teacher(const WebRequest& r, const std::string& message, bool success) {
  Pages::Frame frame = FrameFor(r, "profesorado");
  const auto session = Open(r, true);
  WebAnswer a;
  if (!session) {
    a.html = Pages::TeacherLoginPage(frame, "");
    return a;
  }
  frame.token = session->token;
  const auto school = store_.FindSchool(session->teacher->schoolId);
  std::vector<Pages::StudentSummary> students;
  std::map<std::string, Pages::ClassUnit> byUnit;
  for (const Student& s : Alphabetical(store_.StudentsOfSchool(session->teacher->schoolId))) {
    std::vector<Pages::UnitProgress> units;
    students.push_back(Summarise(s, frame.lang, &units));
    for (const Pages::UnitProgress& u : units) {
      Pages::ClassUnit& c = byUnit[u.unit->id];
      c.unit = u.unit;
      c.practised += u.practised ? 1 : 0;
      c.completed += u.practised && u.stars >= u.unit->stars ? 1 : 0;
      c.mistakes += u.mistakes ? 1 : 0;
      c.reinforced += u.reinforced ? 1 : 0;
      c.starsSum += std::min(u.stars, u.unit->stars);
    }
  }
  // In the catalogue's order.
  std::vector<Pages::ClassUnit> units;
  for (const CatalogueUnit& unit : api_.catalogue().units()) {
    if (const auto it = byUnit.find(unit.id); it != byUnit.end()) units.push_back(it->second);
  }
  std::string shown = message;
  if (shown.empty()) {
    shown = Done(frame.lang, Query(r, "hecho"), Query(r, "n"));
    success = !shown.empty();
  }
  a.html = Pages::ClassPage(frame, session->teacher->name, school ? school->name : "", students, units, shown,
                            success);
  return a;
}

WebAnswer WebPortal::StudentDetail(const WebRequest& r, const std::string& studentId,
                                   const std::string& message, bool success) {
  Pages::Frame frame = FrameFor(r, "profesorado");
  const auto session = Open(r, true);
  if (!session) return Redirect("/web/profesorado");
  frame.token = session->token;
  frame.path = "/web/profesorado/alumno?id=" + UrlEncode(studentId);
  const auto student = studentId.size() <= 64 ? store_.FindStudent(studentId) : std::nullopt;
  WebAnswer a;
  // Only the teacher's own school's students; a student of another school and one that does not exist look
  // the same.
  if (!student || student->schoolId != session->teacher->schoolId)
    return Forbidden(frame, "another school's student");
  std::vector<Pages::UnitProgress> units;
  const Pages::StudentSummary summary = Summarise(*student, frame.lang, &units);
  std::string shown = message;
  if (shown.empty()) {
    shown = Done(frame.lang, Query(r, "hecho"), "");
    success = !shown.empty();
  }
  a.status = message.empty() || success ? 200 : 400;
  a.html = Pages::StudentPage(frame, summary, units, api_.catalogue(), shown, success);
  return a;
}

WebPortal::TeacherForm WebPortal::CheckTeacherForm(const WebRequest& r, bool needStudent) {
  TeacherForm f;
  f.frame = FrameFor(r, "profesorado");
  f.session = Open(r, true);
  if (!f.session) {
    f.refusal = Redirect("/web/profesorado");
    return f;
  }
  f.frame.token = f.session->token;
  auto refuse = [&](const char* note) {
    WebAnswer a;
    a.status = 403;
    a.html = Pages::Forbidden(f.frame);
    a.note = note;
    f.refusal = std::move(a);
    return f;
  };
  if (!TokenMatches(r, *f.session)) return refuse("form token refused");
  if (needStudent) {
    const std::string id = Field(r, "alumno");
    f.student = id.size() <= 64 ? store_.FindStudent(id) : std::nullopt;
    // A student of another school and one that does not exist look the same.
    if (!f.student || f.student->schoolId != f.session->teacher->schoolId)
      return refuse("another school's student");
  }
  return f;
}

WebAnswer WebPortal::SetReinforcement(const WebRequest& r) {
  TeacherForm form = CheckTeacherForm(r, true);
  if (form.refusal) return std::move(*form.refusal);
  const Pages::Frame& frame = form.frame;
  const Student& student = *form.student;
  // Each unit ticked is a field "u.<unit id>"; the year comes from the catalogue.
  std::vector<Reinforcement> slots;
  std::vector<std::string> unknown;
  for (const auto& [name, value] : r.form) {
    if (name.rfind("u.", 0) != 0) continue;
    const std::string id = name.substr(2);
    const CatalogueUnit* unit = api_.catalogue().FindUnit(id);
    if (!unit) {
      unknown.push_back(id);
      continue;
    }
    slots.push_back({unit->id, unit->course});
  }
  if (!unknown.empty()) {
    WebRequest shown = r;
    WebAnswer a = StudentDetail(
        shown, student.id,
        S(frame.lang, {"Esa unidad no está en el catálogo: ", "Aquesta unitat no és en el catàleg: ",
                       "That unit is not in the catalogue: "}) +
            unknown.front().substr(0, 80),
        false);
    a.note = "unknown reinforcement unit";
    return a;
  }
  store_.SetReinforcements(student.id, slots);
  WebAnswer a = Redirect("/web/profesorado/alumno?id=" + UrlEncode(student.id) + "&hecho=refuerzo");
  a.note = "reinforcement set";
  return a;
}

WebAnswer WebPortal::AddStudents(const WebRequest& r) {
  TeacherForm form = CheckTeacherForm(r, false);
  if (form.refusal) return std::move(*form.refusal);
  const Pages::Frame& frame = form.frame;
  const Session& session = *form.session;
  std::vector<std::pair<std::string, std::string>> names;
  std::istringstream lines(Field(r, "alumnos"));
  std::string line;
  std::string problem;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty()) continue;
    if (line.size() > 2 * kMaxName) {
      problem = S(frame.lang,
                  {"Un nombre es demasiado largo: ", "Un nom és massa llarg: ", "A name is too long: "}) +
                line.substr(0, 40) + "…";
      break;
    }
    const auto space = line.find_first_of(" \t");
    names.emplace_back(line.substr(0, space), space == std::string::npos ? "" : Trim(line.substr(space)));
  }
  if (problem.empty() && names.empty())
    problem =
        S(frame.lang, {"Escribe al menos un nombre.", "Escriu almenys un nom.", "Type at least one name."});
  if (problem.empty() && names.size() > kMaxNewStudents)
    problem = S(frame.lang, {"Como mucho 60 alumnos a la vez.", "Com a molt 60 alumnes alhora.",
                             "At most 60 students at a time."});
  if (!problem.empty()) {
    WebAnswer a = Teacher(r, problem, false);
    a.status = 400;
    return a;
  }
  for (const auto& [name, surname] : names)
    store_.CreateSchoolStudent(session.teacher->schoolId, name, surname);
  WebAnswer a = Redirect("/web/profesorado?hecho=anadidos&n=" + std::to_string(names.size()));
  a.note = "students added";
  return a;
}

WebAnswer WebPortal::RenameStudent(const WebRequest& r) {
  TeacherForm form = CheckTeacherForm(r, true);
  if (form.refusal) return std::move(*form.refusal);
  const Pages::Frame& frame = form.frame;
  const Student& student = *form.student;
  const std::string name = Trim(Field(r, "nombre")), surname = Trim(Field(r, "apellidos"));
  if (name.empty() || name.size() > kMaxName || surname.size() > kMaxName) {
    return StudentDetail(r, student.id,
                         S(frame.lang, {"El nombre no puede quedar vacío ni pasar de 60 caracteres.",
                                        "El nom no pot quedar buit ni passar de 60 caràcters.",
                                        "The name cannot be empty or longer than 60 characters."}),
                         false);
  }
  store_.RenameStudent(student.id, name, surname);
  WebAnswer a = Redirect("/web/profesorado/alumno?id=" + UrlEncode(student.id) + "&hecho=nombre");
  a.note = "student renamed";
  return a;
}

WebAnswer WebPortal::RemoveStudent(const WebRequest& r) {
  TeacherForm form = CheckTeacherForm(r, true);
  if (form.refusal) return std::move(*form.refusal);
  const Pages::Frame& frame = form.frame;
  const Student& student = *form.student;
  if (Field(r, "confirmo") != "1") {
    return StudentDetail(r, student.id,
                         S(frame.lang, {"Marca la casilla para confirmar el borrado.",
                                        "Marca la casella per a confirmar l'esborrat.",
                                        "Tick the box to confirm the removal."}),
                         false);
  }
  store_.DeleteStudent(student.id);
  WebAnswer a = Redirect("/web/profesorado?hecho=borrado");
  a.note = "student removed";
  return a;
}

WebAnswer WebPortal::Cards(const WebRequest& r) {
  Pages::Frame frame = FrameFor(r, "profesorado");
  const auto session = Open(r, true);
  if (!session) return Redirect("/web/profesorado");
  frame.token = session->token;
  const auto school = store_.FindSchool(session->teacher->schoolId);
  std::vector<Pages::StudentSummary> students;
  for (const Student& s : Alphabetical(store_.StudentsOfSchool(session->teacher->schoolId))) {
    Pages::StudentSummary sum;
    sum.name = s.name;
    sum.surname = s.surname;
    sum.code = s.code;
    students.push_back(std::move(sum));
  }
  WebAnswer a;
  a.html = Pages::CodeCards(frame, school ? school->name : "", students);
  return a;
}

WebAnswer WebPortal::Csv(const WebRequest& r) {
  const auto session = Open(r, true);
  if (!session) return Redirect("/web/profesorado");
  const Lang lang = Pages::ChooseLang(r.languageCookie, r.acceptLanguage);
  std::vector<Pages::StudentSummary> students;
  for (const Student& s : Alphabetical(store_.StudentsOfSchool(session->teacher->schoolId)))
    students.push_back(Summarise(s, lang, nullptr));
  WebAnswer a;
  a.html = Pages::ClassCsv(students);
  a.contentType = "text/csv; charset=utf-8";
  a.filename = "clase.csv";
  a.note = "class csv";
  return a;
}

WebAnswer WebPortal::Family(const WebRequest& r, const std::string& message, bool success) {
  Pages::Frame frame = FrameFor(r, "familia");
  const auto session = Open(r, false);
  WebAnswer a;
  if (!session) {
    a.html = Pages::FamilyLoginPage(frame, "");
    return a;
  }
  frame.token = session->token;
  std::vector<Pages::ChildProgress> children;
  for (const Student& s : store_.StudentsOfAccount(session->account->id)) {
    Pages::ChildProgress c;
    c.summary = Summarise(s, frame.lang, &c.units);
    // A family sees the units played; reinforcement is the school's.
    c.units.erase(std::remove_if(c.units.begin(), c.units.end(), [](const auto& u) { return !u.practised; }),
                  c.units.end());
    c.robotSessions = store_.RobotSessionCount(s.id);
    children.push_back(std::move(c));
  }
  std::string shown = message;
  if (shown.empty()) {
    shown = Done(frame.lang, Query(r, "hecho"), "");
    success = !shown.empty();
  }
  a.status = message.empty() || success ? 200 : 400;
  a.html = Pages::FamilyPage(frame, session->account->email, children, shown, success);
  return a;
}

WebAnswer WebPortal::Export(const WebRequest& r) {
  const auto session = Open(r, false);
  if (!session) return Redirect("/web/familia");
  const Account& account = *session->account;
  nlohmann::json players = nlohmann::json::array();
  for (const Student& s : store_.StudentsOfAccount(account.id)) {
    nlohmann::json worn = nlohmann::json::object();
    for (std::size_t i = 0; i < kWornFields.size(); ++i) worn[kWornFields[i]] = s.worn[i];
    nlohmann::json progress = nlohmann::json::array();
    for (const ProgressRow& p : store_.Progress(s.id)) {
      const CatalogueUnit* unit = api_.catalogue().FindUnit(p.slotId);
      progress.push_back({{"unidad", p.slotId},
                          {"nombre", unit ? unit->name : p.slotId},
                          {"curso", p.course},
                          {"area", p.areaId == 1 ? "GRAMATICA" : "ORTOGRAFIA"},
                          {"estrellas", p.stars},
                          {"estrellasPosibles", unit ? unit->stars : 0},
                          {"comodines", p.comodines}});
    }
    nlohmann::json prizes = nlohmann::json::array();
    for (const WonItem& w : store_.WonItems(s.id))
      prizes.push_back({{"objeto", w.item}, {"categoria", w.category}, {"fecha", w.dateWon}});
    nlohmann::json robot = nlohmann::json::array();
    for (const RobotSessionRow& rs : store_.RobotSessions(s.id)) {
      robot.push_back({{"puntos", rs.points},
                       {"aciertos", rs.success},
                       {"unidadesFalladas", FailedSlots(rs.failedSlots)},
                       {"fecha", rs.dateText}});
    }
    // What the game sent, as the journal keeps it (the fields as sent, when they read as JSON).
    nlohmann::json journal = nlohmann::json::array();
    for (const JournalEntry& j : store_.Journal(s.id)) {
      auto fields = nlohmann::json::parse(j.fieldsJson, nullptr, false);
      if (fields.is_discarded()) fields = j.fieldsJson;
      journal.push_back({{"tipo", j.kind},
                         {"fecha", j.dateText},
                         {"aplicado", j.applied},
                         {"campos", fields},
                         {"recibido", j.received}});
    }
    players.push_back({{"id", s.id},
                       {"nombre", s.name},
                       {"apellidos", s.surname},
                       {"zurdo", s.zurdo != 0},
                       {"puntosRobot", s.points},
                       {"ultimaActividad", s.lastUpdate},
                       {"avatar", worn},
                       {"progreso", progress},
                       {"premios", prizes},
                       {"sesionesRobot", robot},
                       {"registroDeEnvios", journal}});
  }
  const nlohmann::json data = {{"cuenta", {{"email", account.email}, {"proyecto", account.project}}},
                               {"jugadores", players},
                               {"exportado", Dates::Now()}};
  WebAnswer a;
  a.html = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  a.contentType = "application/json; charset=utf-8";
  a.filename = "tavol-datos.json";
  a.note = "family export";
  return a;
}

std::optional<WebAnswer> WebPortal::ConfirmPassword(const WebRequest& r, const Session& session,
                                                    const Pages::Frame& frame, const char* refusedNote) {
  const std::string key = "addr:" + r.clientAddress;
  if (!confirmFailures_.Allowed(key)) return Family(r, TooManyAttempts(frame.lang), false);
  const std::string password = Field(r, "confirmacion");
  if (password.size() <= 1024 && Crypto::VerifyPassword(session.account->passwordHash, password))
    return std::nullopt;
  confirmFailures_.Record(key);
  WebAnswer a = Family(r, WrongPassword(frame.lang), false);
  a.note = refusedNote;
  return a;
}

WebAnswer WebPortal::DeletePlayer(const WebRequest& r) {
  Pages::Frame frame = FrameFor(r, "familia");
  const auto session = Open(r, false);
  if (!session) return Redirect("/web/familia");
  frame.token = session->token;
  WebAnswer a;
  if (!TokenMatches(r, *session)) return Forbidden(frame, "form token refused");
  const std::string id = Field(r, "jugador");
  const auto player = id.size() <= 64 ? store_.FindStudent(id) : std::nullopt;
  if (!player || player->accountId != session->account->id)
    return Forbidden(frame, "another account's player");
  if (auto refusal = ConfirmPassword(r, *session, frame, "player deletion refused")) return *refusal;
  store_.DeleteStudent(player->id);
  a = Redirect("/web/familia?hecho=jugador");
  a.note = "player deleted";
  return a;
}

WebAnswer WebPortal::DeleteAccount(const WebRequest& r) {
  Pages::Frame frame = FrameFor(r, "familia");
  const auto session = Open(r, false);
  if (!session) return Redirect("/web/familia");
  frame.token = session->token;
  WebAnswer a;
  if (!TokenMatches(r, *session)) return Forbidden(frame, "form token refused");
  if (auto refusal = ConfirmPassword(r, *session, frame, "account deletion refused")) return *refusal;
  store_.DeleteAccount(session->account->id);
  // The copies of its mails go too, unless another account or a teacher still has the address.
  const std::string email = session->account->email;
  if (store_.AccountsWithEmail(email).empty() && store_.TeachersWithEmail(email).empty())
    api_.mailer().ForgetAddress(email);
  frame.token.clear();
  a.html = Pages::AccountDeletedPage(frame);
  a.setCookie = SessionCookie("", 0);
  a.note = "account deleted";
  return a;
}

}  // namespace tavol_backend
