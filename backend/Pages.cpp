#include "backend/Pages.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

#include "backend/Dates.h"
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
      "<h2>Consultar y borrar tus datos</h2>\n"
      "<p>En la <a href=\"/web/familia\">página de la familia</a> puedes descargar en un fichero todos los "
      "datos de tu cuenta, borrar los de un jugador o borrar la cuenta entera. Antes se te pide otra vez la "
      "contraseña. Al borrar se quita de la base de datos todo lo de ese jugador o de la cuenta: el "
      "progreso, los "
      "premios, las sesiones del robot, el registro de lo que envió la aplicación, las sesiones abiertas y "
      "los "
      "enlaces para cambiar la contraseña. No queda ninguna copia en el servidor, salvo en las copias de "
      "seguridad que guarde quien lo gestiona, hasta que se renueven.</p>\n"
      "<p>El profesorado puede borrar a un alumno de su colegio, con todo su progreso, desde su "
      "página.</p>\n");
}

// ---- The signed-in portal ----

std::string_view T(Lang lang, const Tr& text) {
  switch (lang) {
    case Lang::Va:
      return text.va;
    case Lang::En:
      return text.en;
    case Lang::Es:
      break;
  }
  return text.es;
}

namespace {

std::string S(Lang lang, const Tr& text) { return std::string(T(lang, text)); }
std::string E(std::string_view text) { return HtmlEscape(text); }

// The primary subtag of a language range, in lower case ("ca-ES-valencia" -> "ca").
std::string Primary(std::string range) {
  range = range.substr(0, range.find_first_of("-_"));
  for (char& c : range) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return range;
}

}  // namespace

Lang ChooseLang(const std::string& chosen, const std::string& acceptLanguage) {
  if (chosen == "es") return Lang::Es;
  if (chosen == "va") return Lang::Va;
  if (chosen == "en") return Lang::En;
  // The range with the highest weight among those the pages speak; the first one on a tie.
  std::optional<Lang> best;
  double bestWeight = 0;
  std::size_t start = 0;
  while (start < acceptLanguage.size() && start < 4096) {
    std::size_t end = acceptLanguage.find(',', start);
    if (end == std::string::npos) end = acceptLanguage.size();
    std::string item = acceptLanguage.substr(start, end - start);
    start = end + 1;
    double weight = 1;
    if (const auto semi = item.find(';'); semi != std::string::npos) {
      const auto q = item.find("q=", semi);
      if (q != std::string::npos) {
        char* stop = nullptr;
        const std::string number = item.substr(q + 2);
        weight = std::strtod(number.c_str(), &stop);
        if (stop == number.c_str() || !(weight >= 0 && weight <= 1)) weight = 0;
      }
      item = item.substr(0, semi);
    }
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    const std::string primary = Primary(item);
    std::optional<Lang> lang;
    if (primary == "es") lang = Lang::Es;
    if (primary == "ca" || primary == "va") lang = Lang::Va;
    if (primary == "en") lang = Lang::En;
    if (lang && weight > bestWeight) {
      best = lang;
      bestWeight = weight;
    }
  }
  return best.value_or(Lang::Es);
}

const char* LangCode(Lang lang) {
  switch (lang) {
    case Lang::Va:
      return "va";
    case Lang::En:
      return "en";
    case Lang::Es:
      break;
  }
  return "es";
}

namespace {

const char* HtmlLang(Lang lang) {
  switch (lang) {
    case Lang::Va:
      return "ca-valencia";
    case Lang::En:
      return "en";
    case Lang::Es:
      break;
  }
  return "es";
}

constexpr const char* kPortalStyle = R"(
header{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:center;gap:.5rem;
border-bottom:2px solid #0b4f8a;padding-bottom:.5rem}
header nav a{margin-right:.6rem}header form button{margin-top:0}
a{color:#0b4f8a}a:focus{outline:3px solid #f5a300;outline-offset:2px}
nav.acciones{display:flex;flex-wrap:wrap;gap:.5rem 1.2rem;margin:1rem 0}
.tabla{overflow-x:auto}td.num{text-align:right;white-space:nowrap}
.hecha{color:#1e7e34;font-weight:600}.fallos{color:#b00020;font-weight:600}
fieldset{border:1px solid #888;border-radius:6px;margin:.8rem 0}legend{font-weight:600}
fieldset label{display:flex;gap:.5rem;align-items:center;font-weight:400;margin-top:.4rem}
input[type=checkbox]{width:1.4rem;height:1.4rem;flex:none}
textarea{font-size:1.1rem;width:100%;box-sizing:border-box;border:2px solid #555;border-radius:6px}
select{font-size:1.1rem;padding:.4rem}
details{margin:.6rem 0}summary{cursor:pointer;font-weight:600}
section{margin-top:2rem}
.peligro button{background:#b00020}
.tarjetas{list-style:none;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(15rem,1fr));gap:1rem}
.tarjeta{border:2px dashed #555;border-radius:8px;padding:1rem;break-inside:avoid}
.tarjeta .codigo{font-family:monospace;font-size:1.6rem;letter-spacing:.1rem;font-weight:700}
@media (max-width:40rem){.tabla table,.tabla tbody,.tabla tr,.tabla th,.tabla td{display:block}
.tabla thead{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}
.tabla tr{border:1px solid #888;border-radius:6px;margin:.6rem 0;padding:.3rem .6rem}
.tabla th,.tabla td{border:0;padding:.1rem 0}.tabla td.num{text-align:left}
.tabla td[data-label]::before{content:attr(data-label) ": ";font-weight:600}}
@media (min-width:1600px){body{font-size:1.4rem}body.ancho{max-width:80rem}}
@media print{header,footer,nav.acciones,.no-imprimir{display:none}body{margin:0;max-width:none}
.tarjeta{border-color:#000}a{color:#000;text-decoration:none}}
)";

std::string TokenField(const Frame& f) {
  return "<input type=\"hidden\" name=\"ficha\" value=\"" + E(f.token) + "\">";
}

std::string AreaName(Lang l, int area) {
  return area == 1 ? S(l, {"Gramática", "Gramàtica", "Grammar"})
                   : S(l, {"Ortografía", "Ortografia", "Spelling"});
}

std::string YearName(Lang l, int course) {
  const std::string n = std::to_string(course);
  switch (l) {
    case Lang::Va:
      return n +
             (course == 1   ? "r"
              : course == 2 ? "n"
              : course == 3 ? "r"
              : course == 4 ? "t"
                            : "é") +
             " de Primària";
    case Lang::En:
      return "Year " + n;
    case Lang::Es:
      break;
  }
  return n + ".º de Primaria";
}

std::string OutOf(Lang l, int stars, int total) {
  return std::to_string(stars) + " " + S(l, {"de", "de", "of"}) + " " + std::to_string(total);
}

std::string FullName(const StudentSummary& s) {
  return s.surname.empty() ? s.name : s.name + " " + s.surname;
}

std::string Never(Lang l, const std::string& date) {
  return date.empty() ? S(l, {"todavía no", "encara no", "not yet"}) : date;
}

std::string PasswordInputs(Lang l) {
  return "<label for=\"nueva\">" +
         S(l, {"Nueva contraseña (al menos 8 caracteres)", "Contrasenya nova (almenys 8 caràcters)",
               "New password (at least 8 characters)"}) +
         "</label>\n<input id=\"nueva\" name=\"nueva\" type=\"password\" autocomplete=\"new-password\" "
         "required "
         "minlength=\"8\">\n<label for=\"repite\">" +
         S(l, {"Repite la nueva contraseña", "Repeteix la contrasenya nova", "Repeat the new password"}) +
         "</label>\n<input id=\"repite\" name=\"repite\" type=\"password\" autocomplete=\"new-password\" "
         "required minlength=\"8\">\n";
}

std::string PortalLogin(const Frame& f, const std::string& action, const std::string& intro,
                        const std::string& message) {
  const Lang l = f.lang;
  return Message(message, false) + "<p>" + intro + "</p>\n<form method=\"post\" action=\"" + action +
         "\">\n<label for=\"email\">E-mail</label>\n"
         "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required>\n"
         "<label for=\"password\">" +
         S(l, {"Contraseña", "Contrasenya", "Password"}) +
         "</label>\n<input id=\"password\" name=\"password\" type=\"password\" "
         "autocomplete=\"current-password\" required>\n<button type=\"submit\">" +
         S(l, {"Entrar", "Entra", "Sign in"}) +
         "</button>\n</form>\n<p><a href=\"/web/olvido?para=" + f.side + "\">" +
         S(l, {"¿Has olvidado tu contraseña?", "Has oblidat la contrasenya?", "Forgotten your password?"}) +
         "</a></p>\n";
}

// One data cell; on a phone the table's rows become cards and each cell shows its heading.
std::string Cell(const std::string& heading, const std::string& content, bool numeric = false) {
  return "<td data-label=\"" + E(heading) + "\"" + (numeric ? " class=\"num\"" : "") + ">" + content +
         "</td>";
}

std::string Headings(const std::vector<std::string>& headings) {
  std::string row;
  for (const std::string& h : headings) row += "<th scope=\"col\">" + E(h) + "</th>";
  return row;
}

// The units grouped by year and then area, each group as one table; `row` writes a unit's cells.
template <class Unit, class Row>
std::string UnitTables(Lang l, const std::vector<Unit>& units, const std::vector<std::string>& columns,
                       Row row) {
  const std::string headings = Headings(columns);
  std::string body;
  int year = 0, area = -1;
  bool open = false;
  for (const Unit& u : units) {
    if (u.unit->course != year || u.unit->area != area) {
      if (open) body += "</tbody>\n</table>\n</div>\n";
      if (u.unit->course != year) body += "<h3>" + YearName(l, u.unit->course) + "</h3>\n";
      year = u.unit->course;
      area = u.unit->area;
      body += "<div class=\"tabla\">\n<table>\n<caption>" + AreaName(l, area) + "</caption>\n<thead><tr>" +
              headings + "</tr></thead>\n<tbody>\n";
      open = true;
    }
    body += "<tr><th scope=\"row\">" + E(u.unit->name) + "</th>" + row(u) + "</tr>\n";
  }
  if (open) body += "</tbody>\n</table>\n</div>\n";
  return body;
}

std::string StarsHeading(Lang l) { return S(l, {"Estrellas", "Estrelles", "Stars"}); }
std::string StateHeading(Lang l) { return S(l, {"Estado", "Estat", "State"}); }

std::string StarsCell(Lang l, const UnitProgress& u) {
  std::string state;
  if (u.stars >= u.unit->stars) {
    state = "<span class=\"hecha\">✓ " + S(l, {"Completada", "Completada", "Completed"}) + "</span>";
  } else if (u.practised) {
    state = S(l, {"Empezada", "Començada", "Started"});
  } else {
    state = S(l, {"Sin empezar", "Sense començar", "Not started"});
  }
  return Cell(StarsHeading(l), OutOf(l, u.stars, u.unit->stars), true) + Cell(StateHeading(l), state);
}

}  // namespace

std::string ShowDate(const std::string& gameDate) {
  // MM/dd/yyyy HH:mm:ss
  if (gameDate.size() != 19 || gameDate == Dates::kNever || !Dates::Parse(gameDate)) return "";
  return gameDate.substr(3, 2) + "/" + gameDate.substr(0, 2) + "/" + gameDate.substr(6, 4) + " " +
         gameDate.substr(11, 5);
}

std::string Message(const std::string& text, bool success) { return Notice(text, success); }

std::string PortalPage(const Frame& f, const std::string& title, const std::string& body, bool wide) {
  const Lang l = f.lang;
  std::string switcher = "<nav aria-label=\"" + S(l, {"Idioma", "Idioma", "Language"}) + "\">";
  static constexpr std::array<std::pair<Lang, const char*>, 3> kNames = {
      {{Lang::Es, "Español"}, {Lang::Va, "Valencià"}, {Lang::En, "English"}}};
  for (const auto& [lang, name] : kNames) {
    switcher += "<a href=\"/web/idioma?l=" + std::string(LangCode(lang)) +
                "&amp;volver=" + E(UrlEncode(f.path)) + "\" lang=\"" + HtmlLang(lang) + "\" hreflang=\"" +
                HtmlLang(lang) + "\"" + (lang == l ? " aria-current=\"true\"" : "") + ">" + name + "</a>";
  }
  switcher += "</nav>\n";
  std::string signOut;
  if (!f.token.empty()) {
    signOut = "<form method=\"post\" action=\"/web/salir\">" + TokenField(f) +
              "<input type=\"hidden\" name=\"volver\" value=\"" + E(f.side) + "\"><button type=\"submit\">" +
              S(l, {"Cerrar sesión", "Tanca la sessió", "Sign out"}) + "</button></form>\n";
  }
  return std::string("<!DOCTYPE html>\n<html lang=\"") + HtmlLang(l) +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         E(title) + " · Tavol</title>\n<style>" + kStyle + kPortalStyle + "</style>\n</head>\n<body" +
         (wide ? " class=\"ancho\"" : "") + ">\n<header>\n" + switcher + signOut + "</header>\n<main>\n<h1>" +
         E(title) + "</h1>\n" + body + "</main>\n<footer><a href=\"/web/privacidad\">" +
         S(l, {"Política de privacidad", "Política de privacitat", "Privacy policy"}) +
         "</a></footer>\n</body>\n</html>\n";
}

std::string Forbidden(const Frame& f) {
  return PortalPage(
      f, S(f.lang, {"No permitido", "No permés", "Not allowed"}),
      Message(S(f.lang, {"Esta página o este formulario no son de tu sesión. Vuelve a la página y "
                         "inténtalo otra vez.",
                         "Aquesta pàgina o aquest formulari no són de la teua sessió. Torna a la "
                         "pàgina i torna-ho a provar.",
                         "This page or form does not belong to your session. Go back to the page "
                         "and try again."}),
              false) +
          "<p><a href=\"/web/" + E(f.side.empty() ? "profesorado" : f.side) + "\">" +
          S(f.lang, {"Volver", "Torna", "Back"}) + "</a></p>\n");
}

std::string TeacherLoginPage(const Frame& f, const std::string& message) {
  const Lang l = f.lang;
  return PortalPage(f, S(l, {"Profesorado", "Professorat", "Teachers"}),
                    PortalLogin(f, "/web/profesorado/entrar",
                                S(l, {"Entra con el e-mail y la contraseña que te ha dado tu centro.",
                                      "Entra amb l'e-mail i la contrasenya que t'ha donat el teu centre.",
                                      "Sign in with the e-mail and password your school gave you."}),
                                message));
}

std::string ClassPage(const Frame& f, const std::string& teacher, const std::string& school,
                      const std::vector<StudentSummary>& students, const std::vector<ClassUnit>& units,
                      const std::string& message, bool success) {
  const Lang l = f.lang;
  std::string body = Message(message, success) + "<p>" + E(teacher) + " · " + E(school) + "</p>\n";
  body += "<nav class=\"acciones\" aria-label=\"" + S(l, {"Acciones", "Accions", "Actions"}) +
          "\"><a href=\"/web/profesorado/tarjetas\">" +
          S(l, {"Tarjetas con los códigos", "Targetes amb els codis", "Code cards"}) +
          "</a><a href=\"/web/profesorado/clase.csv\">" +
          S(l, {"Descargar la clase (CSV)", "Descarrega la classe (CSV)", "Download the class (CSV)"}) +
          "</a><a href=\"#anadir\">" + S(l, {"Añadir alumnos", "Afig alumnes", "Add students"}) +
          "</a><a href=\"/web/profesorado/contrasena\">" +
          S(l, {"Cambiar mi contraseña", "Canvia la meua contrasenya", "Change my password"}) +
          "</a></nav>\n";
  body += "<p>" +
          S(l, {"Cada alumno entra en la aplicación con su código de alumno, en «Escuela».",
                "Cada alumne entra en l'aplicació amb el seu codi d'alumne, en «Escola».",
                "Each student signs in to the app with their student code, under “School”."}) +
          "</p>\n";
  if (students.empty()) {
    body +=
        "<p>" + S(l, {"Todavía no hay alumnos.", "Encara no hi ha alumnes.", "No students yet."}) + "</p>\n";
  } else {
    const std::vector<std::string> columns = {
        S(l, {"Alumno", "Alumne", "Student"}), S(l, {"Código", "Codi", "Code"}), "Robot",
        S(l, {"Unidades completadas", "Unitats completades", "Units completed"}),
        S(l, {"Última actividad", "Última activitat", "Last activity"})};
    body += "<div class=\"tabla\">\n<table>\n<caption>" + S(l, {"Alumnado", "Alumnat", "Students"}) +
            "</caption>\n<thead><tr>" + Headings(columns) + "</tr></thead>\n<tbody>\n";
    for (const StudentSummary& s : students) {
      body += "<tr><th scope=\"row\"><a href=\"/web/profesorado/alumno?id=" + E(UrlEncode(s.id)) + "\">" +
              E(FullName(s)) + "</a></th>" + Cell(columns[1], "<code>" + E(s.code) + "</code>") +
              Cell(columns[2], (s.level.empty() ? "" : E(s.level) + " · ") + std::to_string(s.points) + " " +
                                   S(l, {"puntos", "punts", "points"})) +
              Cell(columns[3], std::to_string(s.completed), true) +
              Cell(columns[4], E(Never(l, s.lastActivity))) + "</tr>\n";
    }
    body += "</tbody>\n</table>\n</div>\n";
  }
  body += "<section aria-labelledby=\"progreso\">\n<h2 id=\"progreso\">" +
          S(l, {"Progreso de la clase", "Progrés de la classe", "Class progress"}) + "</h2>\n";
  if (units.empty()) {
    body += "<p>" +
            S(l, {"Todavía nadie ha jugado ninguna unidad.", "Encara ningú no ha jugat cap unitat.",
                  "Nobody has played a unit yet."}) +
            "</p>\n";
  } else {
    const std::string n = std::to_string(students.size());
    const std::vector<std::string> columns = {
        S(l, {"Unidad", "Unitat", "Unit"}),
        S(l, {"Completada por", "Completada per", "Completed by"}),
        S(l, {"Practicada por", "Practicada per", "Practised by"}),
        S(l, {"Con errores", "Amb errors", "With mistakes"}),
        S(l, {"Estrellas (media)", "Estrelles (mitjana)", "Stars (average)"}),
        S(l, {"En refuerzo", "En reforç", "Reinforced"})};
    body += UnitTables(l, units, columns, [&](const ClassUnit& u) {
      const long count = static_cast<long>(students.size());
      const long avg10 = count == 0 ? 0 : (u.starsSum * 10 + count / 2) / count;
      return Cell(columns[1], std::to_string(u.completed) + " / " + n, true) +
             Cell(columns[2], std::to_string(u.practised) + " / " + n, true) +
             Cell(columns[3],
                  u.mistakes > 0 ? "<span class=\"fallos\">" + std::to_string(u.mistakes) + "</span>" : "0",
                  true) +
             Cell(columns[4],
                  std::to_string(avg10 / 10) + (l == Lang::En ? "." : ",") + std::to_string(avg10 % 10) +
                      " " + S(l, {"de", "de", "of"}) + " " + std::to_string(u.unit->stars),
                  true) +
             Cell(columns[5], std::to_string(u.reinforced), true);
    });
  }
  body += "</section>\n";
  body += "<section aria-labelledby=\"anadir\" class=\"no-imprimir\">\n<h2 id=\"anadir\">" +
          S(l, {"Añadir alumnos", "Afig alumnes", "Add students"}) +
          "</h2>\n<form method=\"post\" action=\"/web/profesorado/alumnos\">" + TokenField(f) +
          "\n<label for=\"alumnos\">" +
          S(l, {"Un alumno por línea: nombre y apellidos", "Un alumne per línia: nom i cognoms",
                "One student per line: first name and surnames"}) +
          "</label>\n<textarea id=\"alumnos\" name=\"alumnos\" rows=\"4\" required "
          "maxlength=\"4000\"></textarea>\n"
          "<button type=\"submit\">" +
          S(l, {"Añadir y crear sus códigos", "Afig i crea els seus codis", "Add and create their codes"}) +
          "</button>\n</form>\n</section>\n";
  return PortalPage(f, S(l, {"Profesorado", "Professorat", "Teachers"}), body, true);
}

std::string StudentPage(const Frame& f, const StudentSummary& s, const std::vector<UnitProgress>& units,
                        const Catalogue& catalogue, const std::string& message, bool success) {
  const Lang l = f.lang;
  const std::string id = E(s.id);
  std::string body = Message(message, success);
  body += "<p><a href=\"/web/profesorado\">" +
          S(l, {"← Volver a la clase", "← Torna a la classe", "← Back to the class"}) + "</a></p>\n";
  body += "<ul>\n<li>" + S(l, {"Código", "Codi", "Code"}) + ": <code>" + E(s.code) +
          "</code></li>\n<li>Robot: " + (s.level.empty() ? "" : E(s.level) + " · ") +
          std::to_string(s.points) + " " + S(l, {"puntos", "punts", "points"}) + "</li>\n<li>" +
          S(l, {"Última actividad", "Última activitat", "Last activity"}) + ": " +
          E(Never(l, s.lastActivity)) + "</li>\n<li>" +
          S(l, {"Unidades completadas", "Unitats completades", "Units completed"}) + ": " +
          std::to_string(s.completed) + "</li>\n</ul>\n";
  body += "<section aria-labelledby=\"unidades\">\n<h2 id=\"unidades\">" +
          S(l, {"Unidades", "Unitats", "Units"}) + "</h2>\n";
  if (units.empty()) {
    body += "<p>" +
            S(l, {"Todavía no ha jugado ninguna unidad.", "Encara no ha jugat cap unitat.",
                  "No unit played yet."}) +
            "</p>\n";
  } else {
    const std::vector<std::string> columns = {
        S(l, {"Unidad", "Unitat", "Unit"}), StarsHeading(l), StateHeading(l),
        S(l, {"Errores en el robot", "Errors en el robot", "Mistakes with the robot"}),
        S(l, {"Refuerzo", "Reforç", "Reinforcement"})};
    body += UnitTables(l, units, columns, [&](const UnitProgress& u) {
      return StarsCell(l, u) +
             Cell(columns[3], u.mistakes ? "<span class=\"fallos\">" + S(l, {"Sí", "Sí", "Yes"}) + "</span>"
                                         : S(l, {"No", "No", "No"})) +
             Cell(columns[4], u.reinforced ? S(l, {"Sí", "Sí", "Yes"}) : S(l, {"No", "No", "No"}));
    });
  }
  body += "</section>\n";
  // Reinforcement: the catalogue's units, by year and area.
  body += "<section aria-labelledby=\"refuerzo\" class=\"no-imprimir\">\n<h2 id=\"refuerzo\">" +
          S(l, {"Unidades de refuerzo", "Unitats de reforç", "Reinforcement units"}) + "</h2>\n<p>" +
          S(l, {"Las unidades marcadas le aparecen en la aplicación para repasar.",
                "Les unitats marcades li apareixen en l'aplicació per a repassar.",
                "The units ticked appear in the app for practice."}) +
          "</p>\n<form method=\"post\" action=\"/web/profesorado/refuerzos\">" + TokenField(f) +
          "<input type=\"hidden\" name=\"alumno\" value=\"" + id + "\">\n";
  std::set<std::string> reinforced;
  for (const UnitProgress& u : units) {
    if (u.reinforced) reinforced.insert(u.unit->id);
  }
  int year = 0, area = -1, n = 0;
  bool fieldset = false, details = false;
  for (const CatalogueUnit& u : catalogue.units()) {
    if (u.course != year) {
      if (fieldset) body += "</fieldset>\n";
      if (details) body += "</details>\n";
      bool any = false;
      for (const CatalogueUnit& v : catalogue.units())
        any = any || (v.course == u.course && reinforced.count(v.id));
      body += std::string("<details") + (any ? " open" : "") + "><summary>" + YearName(l, u.course) +
              "</summary>\n";
      details = true;
      fieldset = false;
      year = u.course;
      area = -1;
    }
    if (u.area != area) {
      if (fieldset) body += "</fieldset>\n";
      body += "<fieldset><legend>" + YearName(l, u.course) + " · " + AreaName(l, u.area) + "</legend>\n";
      fieldset = true;
      area = u.area;
    }
    const std::string field = "u-" + std::to_string(++n);
    body += "<label for=\"" + field + "\"><input type=\"checkbox\" id=\"" + field + "\" name=\"u." + E(u.id) +
            "\" value=\"1\"" + (reinforced.count(u.id) ? " checked" : "") + ">" + E(u.name) + "</label>\n";
  }
  if (fieldset) body += "</fieldset>\n";
  if (details) body += "</details>\n";
  if (catalogue.units().empty()) {
    body += "<p>" +
            S(l, {"Este servidor no tiene catálogo de unidades.", "Aquest servidor no té catàleg d'unitats.",
                  "This server has no unit catalogue."}) +
            "</p>\n";
  }
  body += "<button type=\"submit\">" +
          S(l, {"Guardar el refuerzo", "Guarda el reforç", "Save the reinforcement"}) +
          "</button>\n</form>\n";
  if (!reinforced.empty()) {
    body += "<form method=\"post\" action=\"/web/profesorado/refuerzos\">" + TokenField(f) +
            "<input type=\"hidden\" name=\"alumno\" value=\"" + id + "\"><button type=\"submit\">" +
            S(l, {"Quitar todo el refuerzo", "Lleva tot el reforç", "Clear all reinforcement"}) +
            "</button></form>\n";
  }
  body += "</section>\n";
  body += "<section aria-labelledby=\"nombre-h\" class=\"no-imprimir\">\n<h2 id=\"nombre-h\">" +
          S(l, {"Cambiar el nombre", "Canvia el nom", "Rename"}) +
          "</h2>\n<form method=\"post\" action=\"/web/profesorado/renombrar\">" + TokenField(f) +
          "<input type=\"hidden\" name=\"alumno\" value=\"" + id + "\">\n<label for=\"nombre\">" +
          S(l, {"Nombre", "Nom", "First name"}) + "</label>\n<input id=\"nombre\" name=\"nombre\" value=\"" +
          E(s.name) + "\" required maxlength=\"60\">\n<label for=\"apellidos\">" +
          S(l, {"Apellidos", "Cognoms", "Surnames"}) +
          "</label>\n<input id=\"apellidos\" name=\"apellidos\" value=\"" + E(s.surname) +
          "\" maxlength=\"60\">\n<button type=\"submit\">" + S(l, {"Guardar", "Guarda", "Save"}) +
          "</button>\n</form>\n</section>\n";
  body +=
      "<section aria-labelledby=\"borrar-h\" class=\"no-imprimir peligro\">\n<h2 id=\"borrar-h\">" +
      S(l, {"Borrar al alumno", "Esborra l'alumne", "Remove the student"}) + "</h2>\n<p>" +
      S(l, {"Se borran su código y todo su progreso; no se puede deshacer.",
            "S'esborren el seu codi i tot el seu progrés; no es pot desfer.",
            "Their code and all their progress are deleted; this cannot be undone."}) +
      "</p>\n<form method=\"post\" action=\"/web/profesorado/borrar\">" + TokenField(f) +
      "<input type=\"hidden\" name=\"alumno\" value=\"" + id +
      "\">\n<label for=\"confirmo\"><input type=\"checkbox\" id=\"confirmo\" name=\"confirmo\" value=\"1\" "
      "required> " +
      S(l,
        {"Sí, quiero borrar a este alumno", "Sí, vull esborrar aquest alumne", "Yes, remove this student"}) +
      "</label>\n<button type=\"submit\">" + S(l, {"Borrar", "Esborra", "Remove"}) +
      "</button>\n</form>\n"
      "</section>\n";
  return PortalPage(f, FullName(s), body, true);
}

std::string CodeCards(const Frame& f, const std::string& school,
                      const std::vector<StudentSummary>& students) {
  const Lang l = f.lang;
  std::string body = "<p class=\"no-imprimir\"><a href=\"/web/profesorado\">" +
                     S(l, {"← Volver a la clase", "← Torna a la classe", "← Back to the class"}) + "</a> · " +
                     S(l, {"Imprime esta página y recorta las tarjetas.",
                           "Imprimeix aquesta pàgina i retalla les "
                           "targetes.",
                           "Print this page and cut out the cards."}) +
                     "</p>\n<ul class=\"tarjetas\" role=\"list\">\n";
  for (const StudentSummary& s : students) {
    body += "<li class=\"tarjeta\"><strong>" + E(FullName(s)) + "</strong><br>" + E(school) +
            "<br><span class=\"codigo\">" + E(s.code) + "</span><br><small>" +
            S(l, {"Abre Tavol, elige «Escuela» y escribe tu código de alumno.",
                  "Obri Tavol, tria «Escola» i escriu el teu codi d'alumne.",
                  "Open Tavol, choose “School” and type your student code."}) +
            "</small></li>\n";
  }
  body += "</ul>\n";
  return PortalPage(f, S(l, {"Tarjetas con los códigos", "Targetes amb els codis", "Code cards"}), body,
                    true);
}

namespace {

// One CSV field: quoted when it needs to be, and never read as a formula by a spreadsheet.
std::string CsvField(std::string text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    text = "'" + text;
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string ClassCsv(const std::vector<StudentSummary>& students) {
  // Semicolons and a byte-order mark: what spreadsheets set to Spanish open directly.
  std::string csv =
      "\xEF\xBB\xBFnombre;apellidos;codigo;nivel_robot;puntos;unidades_completadas;"
      "unidades_practicadas;unidades_refuerzo;ultima_actividad\r\n";
  for (const StudentSummary& s : students) {
    csv += CsvField(s.name) + ";" + CsvField(s.surname) + ";" + CsvField(s.code) + ";" + CsvField(s.level) +
           ";" + std::to_string(s.points) + ";" + std::to_string(s.completed) + ";" +
           std::to_string(s.practised) + ";" + std::to_string(s.reinforcements) + ";" +
           CsvField(s.lastActivity) + "\r\n";
  }
  return csv;
}

std::string OwnPasswordPage(const Frame& f, const std::string& message, bool success) {
  const Lang l = f.lang;
  std::string body = Message(message, success);
  if (success) {
    body += "<p><a href=\"/web/" + E(f.side) + "\">" +
            S(l, {"Entrar otra vez", "Torna a entrar", "Sign in again"}) + "</a></p>\n";
  } else {
    body +=
        "<form method=\"post\" action=\"/web/" + E(f.side) + "/contrasena\">" + TokenField(f) +
        "\n<label for=\"actual\">" + S(l, {"Contraseña actual", "Contrasenya actual", "Current password"}) +
        "</label>\n<input id=\"actual\" name=\"actual\" type=\"password\" autocomplete=\"current-password\" "
        "required>\n" +
        PasswordInputs(l) + "<button type=\"submit\">" +
        S(l, {"Cambiar la contraseña", "Canvia la contrasenya", "Change the password"}) +
        "</button>\n</form>\n<p><a href=\"/web/" + E(f.side) + "\">" + S(l, {"Volver", "Torna", "Back"}) +
        "</a></p>\n";
  }
  return PortalPage(f, S(l, {"Cambiar mi contraseña", "Canvia la meua contrasenya", "Change my password"}),
                    body);
}

std::string ForgottenPage(const Frame& f, const std::string& message, bool sent) {
  const Lang l = f.lang;
  std::string body = Message(message, sent);
  if (!sent) {
    body +=
        "<p>" +
        S(l, {"Escribe el e-mail de tu cuenta y te enviaremos un enlace para elegir una contraseña nueva.",
              "Escriu l'e-mail del teu compte i t'enviarem un enllaç per a triar una contrasenya nova.",
              "Type your account's e-mail and we will send you a link to choose a new password."}) +
        "</p>\n<form method=\"post\" action=\"/web/olvido\"><input type=\"hidden\" name=\"para\" value=\"" +
        E(f.side) +
        "\">\n<label for=\"email\">E-mail</label>\n<input id=\"email\" name=\"email\" type=\"email\" "
        "autocomplete=\"username\" required>\n<button type=\"submit\">" +
        S(l, {"Enviar el enlace", "Envia l'enllaç", "Send the link"}) + "</button>\n</form>\n";
  }
  body += "<p><a href=\"/web/" + E(f.side) + "\">" +
          S(l, {"Volver a la entrada", "Torna a l'entrada", "Back to sign in"}) + "</a></p>\n";
  return PortalPage(
      f, S(l, {"¿Has olvidado tu contraseña?", "Has oblidat la contrasenya?", "Forgotten password"}), body);
}

std::string FamilyLoginPage(const Frame& f, const std::string& message) {
  const Lang l = f.lang;
  return PortalPage(f, S(l, {"Progreso de tus hijos", "Progrés dels teus fills", "Your children's progress"}),
                    PortalLogin(f, "/web/familia/entrar",
                                S(l, {"Entra con el e-mail y la contraseña de la cuenta de la familia.",
                                      "Entra amb l'e-mail i la contrasenya del compte de la família.",
                                      "Sign in with the family account's e-mail and password."}),
                                message));
}

std::string FamilyPage(const Frame& f, const std::string& email, const std::vector<ChildProgress>& children,
                       const std::string& message, bool success) {
  const Lang l = f.lang;
  std::string body =
      Message(message, success) + "<p>" + S(l, {"Cuenta", "Compte", "Account"}) + ": " + E(email) + "</p>\n";
  for (const ChildProgress& c : children) {
    const StudentSummary& s = c.summary;
    const std::string name =
        FullName(s).empty() ? S(l, {"(sin nombre)", "(sense nom)", "(no name)"}) : FullName(s);
    body += "<section>\n<h2>" + E(name) +
            "</h2>\n<ul>\n<li>Robot: " + (s.level.empty() ? "" : E(s.level) + " · ") +
            std::to_string(s.points) + " " + S(l, {"puntos", "punts", "points"}) + ", " +
            std::to_string(c.robotSessions) + " " + S(l, {"sesiones", "sessions", "sessions"}) +
            "</li>\n<li>" + S(l, {"Última actividad", "Última activitat", "Last activity"}) + ": " +
            E(Never(l, s.lastActivity)) + "</li>\n<li>" +
            S(l, {"Unidades completadas", "Unitats completades", "Units completed"}) + ": " +
            std::to_string(s.completed) + "</li>\n</ul>\n";
    if (c.units.empty()) {
      body += "<p>" +
              S(l, {"Todavía no hay unidades jugadas.", "Encara no hi ha unitats jugades.",
                    "No units played yet."}) +
              "</p>\n";
    } else {
      body += UnitTables(l, c.units, {S(l, {"Unidad", "Unitat", "Unit"}), StarsHeading(l), StateHeading(l)},
                         [&](const UnitProgress& u) { return StarsCell(l, u); });
    }
    body += "</section>\n";
  }
  body += "<section aria-labelledby=\"datos\" class=\"no-imprimir\">\n<h2 id=\"datos\">" +
          S(l, {"Tus datos", "Les teues dades", "Your data"}) +
          "</h2>\n<p><a href=\"/web/familia/datos.json\">" +
          S(l, {"Descargar todos los datos de la cuenta (JSON)",
                "Descarrega totes les dades del compte (JSON)", "Download all the account's data (JSON)"}) +
          "</a> · <a href=\"/web/familia/contrasena\">" +
          S(l, {"Cambiar mi contraseña", "Canvia la meua contrasenya", "Change my password"}) + "</a></p>\n";
  if (!children.empty()) {
    body +=
        "<form method=\"post\" action=\"/web/familia/borrar-jugador\" class=\"peligro\">" + TokenField(f) +
        "\n<h3>" +
        S(l, {"Borrar los datos de un jugador", "Esborra les dades d'un jugador", "Delete a player's data"}) +
        "</h3>\n<label for=\"jugador\">" + S(l, {"Jugador", "Jugador", "Player"}) +
        "</label>\n<select id=\"jugador\" name=\"jugador\" required>\n";
    for (const ChildProgress& c : children) {
      const std::string name = FullName(c.summary).empty()
                                   ? S(l, {"(sin nombre)", "(sense nom)", "(no name)"})
                                   : FullName(c.summary);
      body += "<option value=\"" + E(c.summary.id) + "\">" + E(name) + "</option>\n";
    }
    body += "</select>\n<label for=\"clave-jugador\">" +
            S(l, {"Tu contraseña, para confirmar", "La teua contrasenya, per a confirmar",
                  "Your password, to confirm"}) +
            "</label>\n<input id=\"clave-jugador\" name=\"confirmacion\" type=\"password\" "
            "autocomplete=\"current-password\" required>\n<button type=\"submit\">" +
            S(l, {"Borrar el jugador y su progreso", "Esborra el jugador i el seu progrés",
                  "Delete the player and their progress"}) +
            "</button>\n</form>\n";
  }
  body +=
      "<form method=\"post\" action=\"/web/familia/borrar-cuenta\" class=\"peligro\">" + TokenField(f) +
      "\n<h3>" + S(l, {"Borrar la cuenta", "Esborra el compte", "Delete the account"}) + "</h3>\n<p>" +
      S(l, {"Se borran la cuenta, todos sus jugadores y su progreso. No se puede deshacer.",
            "S'esborren el compte, tots els seus jugadors i el seu progrés. No es pot desfer.",
            "The account, all its players and their progress are deleted. This cannot be undone."}) +
      "</p>\n<label for=\"clave-cuenta\">" +
      S(l, {"Tu contraseña, para confirmar", "La teua contrasenya, per a confirmar",
            "Your password, to confirm"}) +
      "</label>\n<input id=\"clave-cuenta\" name=\"confirmacion\" type=\"password\" "
      "autocomplete=\"current-password\" "
      "required>\n<button type=\"submit\">" +
      S(l, {"Borrar la cuenta para siempre", "Esborra el compte per sempre", "Delete the account for good"}) +
      "</button>\n</form>\n</section>\n";
  return PortalPage(f, S(l, {"Progreso de tus hijos", "Progrés dels teus fills", "Your children's progress"}),
                    body, true);
}

std::string AccountDeletedPage(const Frame& f) {
  const Lang l = f.lang;
  return PortalPage(f, S(l, {"Cuenta borrada", "Compte esborrat", "Account deleted"}),
                    Message(S(l, {"La cuenta y todos sus datos se han borrado de este servidor.",
                                  "El compte i totes les seues dades s'han esborrat d'aquest servidor.",
                                  "The account and all its data have been deleted from this server."}),
                            true));
}

std::string NotFound() { return Layout("Página no encontrada", "<p>Esta página no existe.</p>\n"); }

}  // namespace tavol_backend::Pages
