#include "backend/Pages.h"

#include "backend/Form.h"

namespace tavol_backend::Pages {

namespace {

constexpr const char* kStyle = R"(
body{font-family:system-ui,sans-serif;max-width:36rem;margin:2rem auto;padding:0 1rem;line-height:1.5;
color:#1b1b1b;background:#fff;font-size:1.1rem}
h1{font-size:1.6rem;color:#0b4f8a}
label{display:block;margin-top:1rem;font-weight:600}
input{font-size:1.1rem;padding:.5rem;width:100%;box-sizing:border-box;border:2px solid #555;border-radius:6px}
input:focus{outline:3px solid #f5a300;outline-offset:1px}
button{margin-top:1.5rem;font-size:1.1rem;padding:.6rem 1.4rem;background:#0b4f8a;color:#fff;border:0;
border-radius:6px;cursor:pointer}
button:focus{outline:3px solid #f5a300;outline-offset:2px}
.aviso{padding:.8rem;border-radius:6px;margin:1rem 0}
.error{background:#fde8e8;border:2px solid #b00020}
.ok{background:#e6f4ea;border:2px solid #1e7e34}
footer{margin-top:3rem;font-size:.9rem;color:#444}
table{border-collapse:collapse;width:100%;margin:1rem 0}caption{text-align:left;font-weight:600;padding:.4rem 0}
th,td{border:1px solid #888;padding:.4rem;text-align:left;vertical-align:middle}
td form{display:flex;gap:.4rem;align-items:center}td input{width:auto;flex:1}td button{margin-top:0}
.oculto{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}
body.ancho{max-width:60rem}
)";

std::string Notice(const std::string& message, bool success) {
  if (message.empty()) return {};
  return std::string("<p class=\"aviso ") + (success ? "ok" : "error") + "\" role=\"" +
         (success ? "status" : "alert") + "\">" + HtmlEscape(message) + "</p>\n";
}

std::string PasswordFields() {
  return "<label for=\"nueva\">Nueva contraseña (al menos 8 caracteres)</label>\n"
         "<input id=\"nueva\" name=\"nueva\" type=\"password\" autocomplete=\"new-password\" required "
         "minlength=\"8\">\n"
         "<label for=\"repite\">Repite la nueva contraseña</label>\n"
         "<input id=\"repite\" name=\"repite\" type=\"password\" autocomplete=\"new-password\" required "
         "minlength=\"8\">\n";
}

}  // namespace

std::string Layout(const std::string& title, const std::string& body, bool wide) {
  return "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         HtmlEscape(title) + " · Tavol</title>\n<style>" + kStyle + "</style>\n</head>\n<body" +
         (wide ? " class=\"ancho\"" : "") + ">\n<main>\n<h1>" + HtmlEscape(title) + "</h1>\n" + body +
         "</main>\n<footer><a href=\"/web/privacidad\">Política de "
         "privacidad</a></footer>\n</body>\n</html>\n";
}

std::string ChangePasswordForm(const std::string& message, bool success) {
  std::string body = Notice(message, success);
  if (!success) {
    body +=
        "<form method=\"post\" action=\"/web/cambiar-contrasena\">\n"
        "<label for=\"email\">E-mail de la cuenta</label>\n"
        "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required>\n"
        "<label for=\"actual\">Contraseña actual</label>\n"
        "<input id=\"actual\" name=\"actual\" type=\"password\" autocomplete=\"current-password\" "
        "required>\n" +
        PasswordFields() + "<button type=\"submit\">Cambiar la contraseña</button>\n</form>\n";
  }
  return Layout("Cambiar la contraseña", body);
}

std::string ResetForm(const std::string& secret, const std::string& message, bool success, bool linkUsable) {
  std::string body = Notice(message, success);
  if (!success && linkUsable) {
    body +=
        "<p>Escribe la nueva contraseña de tu cuenta. Este enlace sirve una sola vez.</p>\n"
        "<form method=\"post\" action=\"/web/restablecer\">\n"
        "<input type=\"hidden\" name=\"clave\" value=\"" +
        HtmlEscape(secret) + "\">\n" + PasswordFields() +
        "<button type=\"submit\">Guardar la contraseña</button>\n</form>\n";
  } else if (!success) {
    body += "<p>Puedes pedir un enlace nuevo desde la aplicación, en «¿Has olvidado tu contraseña?».</p>\n";
  } else {
    body += "<p>Ya puedes iniciar sesión en la aplicación con tu nueva contraseña.</p>\n";
  }
  return Layout("Nueva contraseña", body);
}

std::string Privacy() {
  return Layout(
      "Política de privacidad",
      "<p>Este servidor guarda solo lo necesario para que el progreso de cada niño o niña se conserve entre "
      "dispositivos:</p>\n<ul>\n"
      "<li>De la cuenta de la familia: el e-mail y la contraseña, guardada solo como un resumen argon2id del "
      "que no se puede recuperar.</li>\n"
      "<li>De cada jugador: el nombre y el apellido que se escriban, si es zurdo, el disfraz del avatar, las "
      "estrellas y comodines de cada unidad, las sesiones del robot y su puntuación.</li>\n"
      "<li>Del colegio: el nombre del alumno o alumna, su código y las unidades de refuerzo que marque el "
      "profesorado.</li>\n</ul>\n"
      "<p>No hay publicidad ni se comparte nada con terceros. Los registros del servidor no guardan "
      "contraseñas, claves de sesión ni el texto de los correos.</p>\n"
      "<p>Para borrar una cuenta o consultar tus datos, escribe a quien gestiona este servidor.</p>\n");
}

namespace {

std::string LoginForm(const std::string& action, const std::string& intro, const std::string& message) {
  return Notice(message, false) + "<p>" + intro + "</p>\n<form method=\"post\" action=\"" + action +
         "\">\n<label for=\"email\">E-mail</label>\n"
         "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required>\n"
         "<label for=\"password\">Contraseña</label>\n"
         "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
         "required>\n<button type=\"submit\">Entrar</button>\n</form>\n";
}

std::string SignOutButton(const std::string& back) {
  return "<form method=\"post\" action=\"/web/salir\"><input type=\"hidden\" name=\"volver\" value=\"" +
         back + "\"><button type=\"submit\">Cerrar sesión</button></form>\n";
}

}  // namespace

std::string TeacherLogin(const std::string& message) {
  return Layout("Profesorado",
                LoginForm("/web/profesorado/entrar",
                          "Entra con el e-mail y la contraseña que te ha dado tu centro.", message));
}

std::string TeacherDashboard(const std::string& teacher, const std::string& school,
                             const std::vector<StudentRow>& students, const std::string& message) {
  std::string body =
      Notice(message, false) + "<p>" + HtmlEscape(teacher) + " · " + HtmlEscape(school) + "</p>\n";
  body +=
      "<p>Cada alumno entra en la aplicación con su código (pestaña del colegio). Las unidades de refuerzo "
      "se escriben como <code>id:curso</code>, separadas por espacios.</p>\n";
  body +=
      "<table>\n<caption>Alumnado</caption>\n<thead><tr><th scope=\"col\">Alumno</th><th scope=\"col\">Código"
      "</th><th scope=\"col\">Última actividad</th><th scope=\"col\">Refuerzo</th></tr></thead>\n<tbody>\n";
  int n = 0;
  for (const StudentRow& s : students) {
    const std::string field = "refuerzo-" + std::to_string(++n);
    body += "<tr><th scope=\"row\">" + HtmlEscape(s.name) + "</th><td><code>" + HtmlEscape(s.code) +
            "</code></td><td>" +
            HtmlEscape(s.lastUpdate == "01/01/0001 00:00:00" ? "todavía no" : s.lastUpdate) +
            "</td><td><form method=\"post\" action=\"/web/profesorado/refuerzos\">"
            "<input type=\"hidden\" name=\"alumno\" value=\"" +
            HtmlEscape(s.id) +
            "\">"
            "<label for=\"" +
            field + "\" class=\"oculto\">Refuerzo de " + HtmlEscape(s.name) +
            "</label>"
            "<input id=\"" +
            field + "\" name=\"refuerzo\" value=\"" + HtmlEscape(s.reinforcement) +
            "\">"
            "<button type=\"submit\">Guardar</button></form></td></tr>\n";
  }
  body += "</tbody>\n</table>\n" + SignOutButton("profesorado");
  return Layout("Profesorado", body, true);
}

std::string FamilyLogin(const std::string& message) {
  return Layout("Progreso de tus hijos",
                LoginForm("/web/familia/entrar",
                          "Entra con el e-mail y la contraseña de la cuenta de la familia.", message));
}

std::string FamilyDashboard(const std::string& email, const std::vector<PlayerProgress>& players) {
  std::string body = "<p>Cuenta: " + HtmlEscape(email) + "</p>\n";
  for (const PlayerProgress& p : players) {
    body += "<h2>" + HtmlEscape(p.name) + "</h2>\n<p>Robot: " + std::to_string(p.points) + " puntos, " +
            std::to_string(p.robotSessions) + " sesiones. Última actividad: " +
            HtmlEscape(p.lastUpdate == "01/01/0001 00:00:00" ? "todavía no" : p.lastUpdate) + ".</p>\n";
    if (p.slots.empty()) {
      body += "<p>Todavía no hay unidades jugadas.</p>\n";
      continue;
    }
    body += "<table>\n<caption>Unidades de " + HtmlEscape(p.name) +
            "</caption>\n<thead><tr><th scope=\"col\">Curso</th><th scope=\"col\">Unidad</th><th "
            "scope=\"col\">Área"
            "</th><th scope=\"col\">Estrellas</th><th scope=\"col\">Comodines</th></tr></thead>\n<tbody>\n";
    for (const ProgressRow& r : p.slots) {
      body += "<tr><td>" + std::to_string(r.course) + "º</td><th scope=\"row\">" + HtmlEscape(r.slotId) +
              "</th><td>" + (r.areaId == 1 ? "Gramática" : "Ortografía") + "</td><td>" +
              std::to_string(r.stars) + "</td><td>" + std::to_string(r.comodines) + "</td></tr>\n";
    }
    body += "</tbody>\n</table>\n";
  }
  body += SignOutButton("familia");
  return Layout("Progreso de tus hijos", body, true);
}

std::string NotFound() { return Layout("Página no encontrada", "<p>Esta página no existe.</p>\n"); }

}  // namespace tavol_backend::Pages
