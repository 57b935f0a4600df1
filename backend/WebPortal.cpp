#include "backend/WebPortal.h"

#include <sstream>

#include "backend/Crypto.h"
#include "backend/Form.h"
#include "backend/Pages.h"

namespace tavol_backend {

namespace {

constexpr const char* kTeacherDevice = "web-profesorado";
constexpr const char* kFamilyDevice = "web-familia";

std::string Field(const WebRequest& r, const char* name) {
  const auto it = r.form.find(name);
  return it == r.form.end() ? std::string() : it->second;
}

WebAnswer Redirect(const std::string& to, std::string cookie = {}) {
  WebAnswer a;
  a.status = 303;
  a.location = to;
  a.setCookie = std::move(cookie);
  return a;
}

std::string SessionCookie(const std::string& secret) {
  return std::string(WebPortal::kCookie) + "=" + secret +
         "; Path=/web; HttpOnly; SameSite=Strict; Max-Age=28800";
}

std::string ReinforcementText(const std::vector<Reinforcement>& slots) {
  std::string text;
  for (const auto& r : slots) text += (text.empty() ? "" : " ") + r.slotId + ":" + std::to_string(r.course);
  return text;
}

// "slot:curso slot:curso" (spaces or commas between); none when a part is malformed.
std::optional<std::vector<Reinforcement>> ParseReinforcement(const std::string& text) {
  std::vector<Reinforcement> slots;
  std::string normal = text;
  for (char& c : normal) {
    if (c == ',' || c == ';') c = ' ';
  }
  std::istringstream parts(normal);
  std::string part;
  while (parts >> part) {
    const auto colon = part.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 2 != part.size() || part[colon + 1] < '1' ||
        part[colon + 1] > '6' || part.size() > 130) {
      return std::nullopt;
    }
    slots.push_back({part.substr(0, colon), part[colon + 1] - '0'});
  }
  return slots;
}

}  // namespace

WebPortal::WebPortal(Store& store) : store_(store), failures_(10, std::chrono::seconds(900)) {}

std::optional<WebAnswer> WebPortal::Handle(const WebRequest& r) {
  const bool post = r.method == "POST";
  if (r.path == "/web/profesorado" && !post) return Teacher(r);
  if (r.path == "/web/profesorado/entrar" && post) return SignIn(r, true);
  if (r.path == "/web/profesorado/refuerzos" && post) return SetReinforcement(r);
  if (r.path == "/web/familia" && !post) return Family(r);
  if (r.path == "/web/familia/entrar" && post) return SignIn(r, false);
  if (r.path == "/web/salir" && post) return SignOut(r);
  return std::nullopt;
}

bool WebPortal::UsesPasswordHash(const std::string& method, const std::string& path) {
  return method == "POST" && (path == "/web/profesorado/entrar" || path == "/web/familia/entrar" ||
                              path == "/web/cambiar-contrasena" || path == "/web/restablecer");
}

std::optional<std::string> WebPortal::SessionSubject(const WebRequest& r) {
  if (r.sessionSecret.size() != 64) return std::nullopt;
  return store_.TokenSubject(Crypto::Digest(r.sessionSecret));
}

WebAnswer WebPortal::SignIn(const WebRequest& r, bool teacher) {
  const std::string email = Field(r, "email");
  const std::string password = Field(r, "password");
  const std::string back = teacher ? "/web/profesorado" : "/web/familia";
  WebAnswer refused;
  refused.html = teacher ? Pages::TeacherLogin("El e-mail o la contraseña no son correctos.")
                         : Pages::FamilyLogin("El e-mail o la contraseña no son correctos.");
  refused.note = "web sign-in refused";
  const std::string key = "addr:" + r.clientAddress;
  if (!failures_.Allowed(key) || email.size() > 254 || password.size() > 1024) {
    refused.html = teacher ? Pages::TeacherLogin("Demasiados intentos fallidos. Espera unos minutos.")
                           : Pages::FamilyLogin("Demasiados intentos fallidos. Espera unos minutos.");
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
  if (!subject) {
    failures_.Record(key);
    return refused;
  }
  const std::string secret = Crypto::NewSecret();
  store_.AddToken(Crypto::Digest(secret), *subject, teacher ? kTeacherDevice : kFamilyDevice);
  WebAnswer a = Redirect(back, SessionCookie(secret));
  a.note = "web sign-in";
  return a;
}

WebAnswer WebPortal::SignOut(const WebRequest& r) {
  if (r.sessionSecret.size() == 64) store_.DeleteToken(Crypto::Digest(r.sessionSecret));
  return Redirect(Field(r, "volver") == "familia" ? "/web/familia" : "/web/profesorado",
                  std::string(kCookie) + "=; Path=/web; HttpOnly; SameSite=Strict; Max-Age=0");
}

WebAnswer WebPortal::Teacher(const WebRequest& r) {
  const auto subject = SessionSubject(r);
  const auto teacher = subject ? store_.FindTeacher(*subject) : std::nullopt;
  WebAnswer a;
  if (!teacher) {
    a.html = Pages::TeacherLogin("");
    return a;
  }
  const auto school = store_.FindSchool(teacher->schoolId);
  std::vector<Pages::StudentRow> rows;
  for (const Student& s : store_.StudentsOfSchool(teacher->schoolId)) {
    rows.push_back({s.id, s.name + (s.surname.empty() ? "" : " " + s.surname), s.code, s.lastUpdate,
                    ReinforcementText(store_.Reinforcements(s.id))});
  }
  a.html = Pages::TeacherDashboard(teacher->name, school ? school->name : "", rows, "");
  return a;
}

WebAnswer WebPortal::SetReinforcement(const WebRequest& r) {
  const auto subject = SessionSubject(r);
  const auto teacher = subject ? store_.FindTeacher(*subject) : std::nullopt;
  if (!teacher) return Redirect("/web/profesorado");
  const auto student = store_.FindStudent(Field(r, "alumno"));
  WebAnswer a;
  // Only the teacher's own school's students.
  if (!student || student->schoolId != teacher->schoolId) {
    a.status = 403;
    a.html = Pages::Layout("No permitido", "<p role=\"alert\">Ese alumno no es de tu colegio.</p>\n");
    return a;
  }
  const auto slots = ParseReinforcement(Field(r, "refuerzo"));
  if (!slots) {
    std::vector<Pages::StudentRow> rows;
    for (const Student& s : store_.StudentsOfSchool(teacher->schoolId)) {
      rows.push_back({s.id, s.name, s.code, s.lastUpdate, ReinforcementText(store_.Reinforcements(s.id))});
    }
    const auto school = store_.FindSchool(teacher->schoolId);
    a.html = Pages::TeacherDashboard(
        teacher->name, school ? school->name : "", rows,
        "Escribe cada unidad como id:curso (curso de 1 a 6), separadas por espacios.");
    return a;
  }
  store_.SetReinforcements(student->id, *slots);
  a = Redirect("/web/profesorado");
  a.note = "reinforcement set";
  return a;
}

WebAnswer WebPortal::Family(const WebRequest& r) {
  const auto subject = SessionSubject(r);
  const auto account = subject ? store_.FindAccount(*subject) : std::nullopt;
  WebAnswer a;
  if (!account) {
    a.html = Pages::FamilyLogin("");
    return a;
  }
  std::vector<Pages::PlayerProgress> players;
  for (const Student& s : store_.StudentsOfAccount(account->id)) {
    Pages::PlayerProgress p;
    p.name = s.name.empty() ? "(sin nombre)" : s.name + (s.surname.empty() ? "" : " " + s.surname);
    p.points = s.points;
    p.robotSessions = store_.RobotSessionCount(s.id);
    p.lastUpdate = s.lastUpdate;
    p.slots = store_.Progress(s.id);
    players.push_back(std::move(p));
  }
  a.html = Pages::FamilyDashboard(account->email, players);
  return a;
}

}  // namespace tavol_backend
