// The teacher's and the family's signed-in pages: sign-in, what each sees and does, the form tokens, the
// escaping, and that neither reaches another school's or another family's data.
#include <regex>

#include "backend/Crypto.h"
#include "backend/Form.h"
#include "backend/Pages.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using backendtest::Fields;

// The session cookie a sign-in sets ("" when none).
std::string SessionFrom(const Answer& a) {
  // Cuts the value at the first ';', so "tavol_sesion=ab; HttpOnly" gives "tavol_sesion=ab", which
  // can go back as a Cookie header unchanged. Without a ';' find gives npos and substr keeps the
  // whole value.
  const auto it = a.headers.find("Set-Cookie");
  if (it == a.headers.end()) return "";
  const std::string& v = it->second;
  return v.substr(0, v.find(';'));
}

// The anti-forgery token of a page's forms ("" when none).
std::string TokenOf(const std::string& page) {
  // Static, so the pattern is compiled once. It expects name before value and lower-case hex
  // digits; if the pages wrote the field another way, every token here would be "" and the forms
  // would be posted without one.
  static const std::regex token(R"re(name="ficha" value="([0-9a-f]+)")re");
  std::smatch m;
  return std::regex_search(page, m, token) ? m[1].str() : "";
}

// An absent header and an empty one both give "", so a check against "" accepts either.
std::string Header(const Answer& a, const std::string& name) {
  const auto it = a.headers.find(name);
  return it == a.headers.end() ? "" : it->second;
}

// A literal, case-sensitive search. An empty `part` is found in every text, so a check that
// something is present needs a needle that is not empty.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two schools of one project, each with a teacher and a student, so that a test can set what a
// teacher may see against a student who must stay hidden. The helpers sign in over HTTP and return
// a Session, which Page and Form then send by hand. The tests read the store directly to see what
// a request really changed or left alone.
class Portal : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // Nothing of the portal's is created unless the base fixture reports that it is ready.
    if (!Ready()) return;
    school = store->CreateSchool("proj-1", "CEIP Sol");
    other = store->CreateSchool("proj-1", "CEIP Luna");
    AddTeacher(school.id, "Pilar", "pilar@example.org");
    AddTeacher(other.id, "Juan", "juan@example.org");
    // These are copies with the id and code the store gave out. They do not follow later changes:
    // after a test renames Marta, marta.surname here is still "Ruiz".
    marta = store->CreateSchoolStudent(school.id, "Marta", "Ruiz");
    outsider = store->CreateSchoolStudent(other.id, "Iker", "");
  }

  void AddTeacher(const std::string& schoolId, const std::string& name, const std::string& email) {
    tavol_backend::Teacher t;
    t.schoolId = schoolId;
    t.name = name;
    t.email = email;
    // Hashed as the sign-in expects it, since the tests sign in with the plain password. Every
    // teacher made here has the same one, so only the e-mail tells them apart.
    t.passwordHash = tavol_backend::Crypto::HashPassword("clave-profe");
    store->CreateTeacher(t);
  }

  // A signed-in session: its cookie and its forms' token.
  struct Session {
    // The "name=value" pair as a Cookie header carries it; empty when the sign-in was refused.
    std::string cookie;
    // Belongs to this one session; another session of the same teacher has a different one.
    std::string token;
  };
  // `side` is the path's segment, "profesorado" or "familia". It takes two requests: the posted
  // form gives the cookie, and the side's start page, opened with that cookie, gives the token. A
  // refused sign-in leaves both empty, and the tests use the empty cookie to show that a password
  // no longer works.
  Session SignIn(const std::string& side, const std::string& email, const std::string& password) {
    Session s;
    s.cookie = SessionFrom(Post("/web/" + side + "/entrar", {{"email", email}, {"password", password}}));
    if (!s.cookie.empty()) s.token = TokenOf(Page("/web/" + side, s).body);
    return s;
  }
  // Signs in anew at each call, so two calls give two separate sessions. The password is the one
  // from AddTeacher: once a test has changed it, this returns an empty Session.
  Session Teacher(const std::string& email = "pilar@example.org") {
    return SignIn("profesorado", email, "clave-profe");
  }

  // The cookie is passed by hand and nothing here remembers it, so a test can send an old one
  // after signing out and see what the server makes of it.
  Answer Page(const std::string& target, const Session& s, const httplib::Headers& extra = {}) {
    httplib::Headers headers = extra;
    headers.emplace("Cookie", s.cookie);
    return GetWith(target, headers);
  }
  // A form posted with the session's cookie; its token added unless `token` says otherwise.
  Answer Form(const std::string& path, const Session& s, Fields fields,
              const std::optional<std::string>& token = std::nullopt) {
    // No `token` means the session's own; an empty one means that the field is left out
    // altogether, which is how a test posts a form without a token.
    const std::string ficha = token.value_or(s.token);
    if (!ficha.empty()) fields.emplace_back("ficha", ficha);
    httplib::Client client("127.0.0.1", port);
    Answer a;
    auto r = client.Post(path, {{"Cookie", s.cookie}}, backendtest::EncodeForm(fields),
                         "application/x-www-form-urlencoded");
    // When no answer comes at all, the Answer goes back as constructed, with no status, body or
    // headers filled in.
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    return a;
  }

  // `school` is Pilar's and has marta; `other` is Juan's and has outsider.
  tavol_backend::School school, other;
  tavol_backend::Student marta, outsider;
};

// Follows one teacher's session from a refused sign-in to the sign-out. The reinforcement form
// replaces the student's whole list, so each post has to name every unit that is to stay.
TEST_F(Portal, TeacherSeesTheSchoolsCodesAndSetsReinforcement) {
  Answer page = Get("/web/profesorado");
  EXPECT_TRUE(Has(page.body, "name=\"password\""));
  EXPECT_TRUE(Has(page.body, "/web/olvido?para=profesorado"));
  // The body is written out already encoded, with '@' as %40. A wrong password must set no session
  // cookie.
  EXPECT_EQ(SessionFrom(PostRaw("/web/profesorado/entrar", "email=pilar%40example.org&password=mala")), "");
  const Answer in = PostRaw("/web/profesorado/entrar", "email=pilar%40example.org&password=clave-profe");
  EXPECT_EQ(in.status, 303);
  const std::string cookie = Header(in, "Set-Cookie");
  EXPECT_TRUE(Has(cookie, "HttpOnly"));
  EXPECT_TRUE(Has(cookie, "SameSite=Strict"));
  EXPECT_FALSE(Has(cookie, "Secure"));  // the public URL is http here
  // The token stands only on a page opened with the cookie, so a Session without a token fetches
  // the page first and the full one is put together from both.
  const Session s{SessionFrom(in), TokenOf(Page("/web/profesorado", {SessionFrom(in), ""}).body)};
  // An ASSERT, since every form below would be refused without a token. The test of wrong tokens
  // relies on the same length of 64.
  ASSERT_EQ(s.token.size(), 64u);
  page = Page("/web/profesorado", s);
  EXPECT_TRUE(Has(page.body, marta.code));
  EXPECT_FALSE(Has(page.body, outsider.code));  // another school's student
  EXPECT_TRUE(Has(Header(page, "Content-Security-Policy"), "default-src 'none'"));

  // The reinforcement list is the catalogue's, by name; the year comes from the catalogue.
  page = Page("/web/profesorado/alumno?id=" + marta.id, s);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(Has(page.body, "name=\"u.slot_a\""));
  EXPECT_TRUE(Has(page.body, "Las mayúsculas"));
  // The form sends only the units' names. The years found below, 1 for slot_a and 2 for slot_o2,
  // can therefore only come from the catalogue.
  Answer r =
      Form("/web/profesorado/refuerzos", s, {{"alumno", marta.id}, {"u.slot_a", "1"}, {"u.slot_o2", "1"}});
  // A 303 makes the browser go on with a GET, so reloading the page it lands on does not post the
  // form again.
  EXPECT_EQ(r.status, 303);
  auto slots = store->Reinforcements(marta.id);
  // Stops the test here if the count is wrong, as the lines below index both entries.
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].slotId, "slot_a");
  EXPECT_EQ(slots[0].course, 1);
  EXPECT_EQ(slots[1].slotId, "slot_o2");
  EXPECT_EQ(slots[1].course, 2);
  // The game's own call has to return what the page has just stored: both work on one list.
  EXPECT_EQ(Get("/fenda/getRefuerzosFenda/" + marta.id + "/proj-1").json["REFUERZOS"].size(), 2u);
  // Read from a fresh page: a stored unit must come back ticked, or saving the form again
  // unchanged would remove it.
  EXPECT_TRUE(
      Has(Page("/web/profesorado/alumno?id=" + marta.id, s).body, "name=\"u.slot_a\" value=\"1\" checked"));

  // An id the catalogue does not have is refused, shown escaped, and changes nothing.
  r = Form("/web/profesorado/refuerzos", s, {{"alumno", marta.id}, {"u.x\"onfocus=\"alert(5)", "1"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(Has(r.body, "no está en el catálogo"));
  // A raw quote in the id would end the attribute it stands in. This check and the next go
  // together: the id must not appear as typed, and must appear with its quotes as &quot;, which
  // shows that it was escaped and not just left out.
  EXPECT_FALSE(Has(r.body, "x\"onfocus"));
  EXPECT_TRUE(Has(r.body, "x&quot;onfocus=&quot;alert(5)"));
  EXPECT_EQ(store->Reinforcements(marta.id).size(), 2u);
  EXPECT_FALSE(Has(Get("/fenda/getRefuerzosFenda/" + marta.id + "/proj-1").body, "onfocus"));

  // None ticked clears it.
  EXPECT_EQ(Form("/web/profesorado/refuerzos", s, {{"alumno", marta.id}}).status, 303);
  // A browser sends no field for an unticked box, so a post with the student alone has to mean an
  // empty list and not "no change".
  EXPECT_TRUE(store->Reinforcements(marta.id).empty());

  // Another school's student: refused, like one that does not exist.
  r = Form("/web/profesorado/refuerzos", s, {{"alumno", outsider.id}, {"u.slot_a", "1"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(store->Reinforcements(outsider.id).empty());
  // An id nobody has gets the same 403 as a student of another school, so the status does not tell
  // whether an id exists.
  EXPECT_EQ(Form("/web/profesorado/refuerzos", s, {{"alumno", "nadie"}, {"u.slot_a", "1"}}).status, 403);

  // Signed out: the cookie no longer opens the page.
  EXPECT_EQ(Form("/web/salir", s, {{"volver", "profesorado"}}).status, 303);
  // The old cookie is sent again on purpose: signing out has to end the session on the server, not
  // just remove the cookie from the browser.
  EXPECT_FALSE(Has(Page("/web/profesorado", s).body, marta.code));
}

// Two families each save progress under a slot name of their own, so finding the second name on
// the first family's page would show a leak.
TEST_F(Portal, FamilySeesOnlyItsOwnPlayersProgress) {
  const std::string player = FirstPlayer(Register("familia@example.org", "secreto123"));
  const std::string stranger = FirstPlayer(Register("otra@example.org", "secreto123"));
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:20:30", 5, "slot_g")).Code(),
            1);
  ASSERT_EQ(
      Post("/fenda/saveProgress", ProgressFields(stranger, "03/15/2026 10:20:30", 4, "slot_secreto")).Code(),
      1);
  const std::string cookie =
      SessionFrom(PostRaw("/web/familia/entrar", "email=familia%40example.org&password=secreto123"));
  ASSERT_FALSE(cookie.empty());
  const Answer page = GetWith("/web/familia", {{"Cookie", cookie}});
  EXPECT_NE(page.body.find("slot_g"), std::string::npos);
  EXPECT_NE(page.body.find("Gramática"), std::string::npos);
  EXPECT_EQ(page.body.find("slot_secreto"), std::string::npos);
  // A family session is not a teacher's.
  EXPECT_NE(GetWith("/web/profesorado", {{"Cookie", cookie}}).body.find("name=\"password\""),
            std::string::npos);
  // A cookie with the right name and 64 hex digits that belongs to no session gets the sign-in
  // form, like no cookie at all.
  EXPECT_NE(GetWith("/web/familia", {{"Cookie", "tavol_sesion=" + std::string(64, 'a')}})
                .body.find("name=\"password\""),
            std::string::npos);
}

// Four calls of the game build Marta's record: two units, a robot session and a score. Both
// teacher pages must then show it through the catalogue, with unit names in place of ids and each
// unit's own star total.
TEST_F(Portal, ClassAndStudentPagesShowUnitsByNameWithStarsOutOfTheTotal) {
  // Marta: slot_a complete (5 of 5), slot_o2 started (3 of 8) and failed with the robot.
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(marta.id, "07/03/2025 14:05:09", 5, "slot_a")).Code(),
            1);
  Fields second = ProgressFields(marta.id, "07/03/2025 14:06:00", 3, "slot_o2");
  // Set by position, so this depends on the order in which ProgressFields lists its fields.
  // slot_o2 is a unit of the second year.
  second[5].second = "2";  // course
  ASSERT_EQ(Post("/fenda/saveProgress", second).Code(), 1);
  ASSERT_EQ(Post("/fenda/saveBotData", {{"studentId", marta.id},
                                        {"proyectId", "proj-1"},
                                        {"robPoints", "120"},
                                        {"success", "4"},
                                        {"slotIdFailed", "[slot_o2]"},
                                        {"lastUpdate", "07/03/2025 14:07:00"}})
                .Code(),
            1);
  // This call has the latest of the four times, 14:08, and that is the one the class list must
  // show below.
  ASSERT_EQ(Post("/fenda/updateRobotScore", {{"studentId", marta.id},
                                             {"proyectId", "proj-1"},
                                             {"puntos", "120"},
                                             {"lastUpdate", "07/03/2025 14:08:00"}})
                .Code(),
            1);
  const Session s = Teacher();
  const Answer list = Page("/web/profesorado", s);
  EXPECT_TRUE(Has(list.body, "Marta Ruiz"));
  EXPECT_TRUE(Has(list.body, "Elemental · 120 puntos"));  // the catalogue's level for 120
  EXPECT_TRUE(Has(list.body, "03/07/2025 14:08"));        // the 3rd of July: day first, no seconds
  // Month first is how the game writes the date; finding it here would mean that it reached the
  // page unconverted.
  EXPECT_FALSE(Has(list.body, "07/03/2025"));
  EXPECT_TRUE(Has(list.body, "Las mayúsculas"));
  // With '>' and '<' around it this looks for the id as the whole text of an element; it does not
  // rule out the id in an attribute.
  EXPECT_FALSE(Has(list.body, ">slot_a<"));
  // Matched together with its line breaks, so heading, table and caption must follow each other
  // exactly; a change in the page's markup has to be repeated here.
  EXPECT_TRUE(
      Has(list.body, "<h3>1.º de Primaria</h3>\n<div class=\"tabla\">\n<table>\n<caption>Ortografía"));
  EXPECT_TRUE(Has(list.body, "<h3>2.º de Primaria</h3>"));
  // The average is 5 stars / 1 student = 5, written with one decimal and a decimal comma.
  EXPECT_TRUE(Has(list.body, "5,0 de 5"));  // the class average of slot_a (one student in the school)
  // The catalogue's markup is text.
  EXPECT_TRUE(Has(list.body, "&lt;b&gt;&quot;La&quot; coma&lt;/b&gt;"));
  EXPECT_FALSE(Has(list.body, "<b>\"La\""));

  const Answer detail = Page("/web/profesorado/alumno?id=" + marta.id, s);
  // The text runs across the border between two cells, which ties the stars to the state in the
  // same row: 5 of 5 is complete, while 3 of 8 on the next line is only started.
  EXPECT_TRUE(Has(detail.body, "5 de 5</td><td data-label=\"Estado\"><span class=\"hecha\">✓ Completada"));
  EXPECT_TRUE(Has(detail.body, "3 de 8</td><td data-label=\"Estado\">Empezada"));
  EXPECT_TRUE(Has(detail.body, "<span class=\"fallos\">Sí</span>"));  // slot_o2 failed with the robot
  EXPECT_TRUE(Has(detail.body, "<code>" + marta.code + "</code>"));

  // Another teacher cannot open it; nor can the teacher open another school's student.
  EXPECT_EQ(Page("/web/profesorado/alumno?id=" + marta.id, Teacher("juan@example.org")).status, 403);
  EXPECT_EQ(Page("/web/profesorado/alumno?id=" + outsider.id, s).status, 403);
  // Signed out, the student page sends to the sign-in.
  EXPECT_EQ(Get("/web/profesorado/alumno?id=" + marta.id).status, 303);
}

// Adds, renames and removes in turn. After each refused post the store is read as well, since the
// status alone does not show that nothing was written.
TEST_F(Portal, TeacherAddsRenamesAndRemovesStudents) {
  const Session s = Teacher();
  // The box is taken line by line: blank lines are dropped, the ends trimmed, and both "\r\n" and
  // "\n" end a line. The first space parts name from surname, so "Ana López García" becomes "Ana"
  // and "López García". Three lines remain, which with Marta makes the four students expected
  // below.
  Answer r =
      Form("/web/profesorado/alumnos", s, {{"alumnos", "Ana López García\r\n\r\n  Luis  \n<i>Eva</i>\n"}});
  ASSERT_EQ(r.status, 303);
  auto students = store->StudentsOfSchool(school.id);
  ASSERT_EQ(students.size(), 4u);
  // Looks in the list fetched above, by first name only; a name that is not there gives a blank
  // Student.
  auto named = [&](const std::string& name) {
    for (const auto& st : students) {
      if (st.name == name) return st;
    }
    return tavol_backend::Student{};
  };
  EXPECT_EQ(named("Ana").surname, "López García");
  EXPECT_EQ(named("Luis").surname, "");
  // A name with markup is stored as it was typed; the escaping happens when a page shows it, as
  // the checks on the list below confirm.
  EXPECT_EQ(named("<i>Eva</i>").code.size(), 12u);
  // Opens the address the redirect gives, since the message with the number of students added is
  // on that page.
  const Answer list = Page(r.headers.find("Location")->second, s);
  EXPECT_TRUE(Has(list.body, "Alumnos añadidos: 3."));
  for (const auto& st : students) EXPECT_TRUE(Has(list.body, st.code)) << st.name;
  EXPECT_TRUE(Has(list.body, "&lt;i&gt;Eva&lt;/i&gt;"));
  EXPECT_FALSE(Has(list.body, "<i>Eva"));
  // Nothing to add, or too long a line: refused with a message, nothing added.
  EXPECT_EQ(Form("/web/profesorado/alumnos", s, {{"alumnos", " \n "}}).status, 400);
  // A single line of 121 characters is over the limit and has the whole post refused.
  EXPECT_EQ(Form("/web/profesorado/alumnos", s, {{"alumnos", std::string(121, 'a')}}).status, 400);
  EXPECT_EQ(store->StudentsOfSchool(school.id).size(), 4u);

  EXPECT_EQ(
      Form("/web/profesorado/renombrar", s, {{"alumno", marta.id}, {"nombre", "Marta"}, {"apellidos", "Gil"}})
          .status,
      303);
  EXPECT_EQ(store->FindStudent(marta.id)->surname, "Gil");
  // A name of blanks alone counts as missing, so the rename is refused even though a surname came
  // with it.
  EXPECT_EQ(Form("/web/profesorado/renombrar", s, {{"alumno", marta.id}, {"nombre", " "}, {"apellidos", "X"}})
                .status,
            400);
  EXPECT_EQ(store->FindStudent(marta.id)->name, "Marta");

  // Removal needs the box ticked, and then takes everything of the student.
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(marta.id, "03/15/2026 10:20:30", 2, "slot_a")).Code(),
            1);
  // Together with the progress saved above this gives Marta something in each place, so that
  // finding them empty after the removal proves something.
  store->SetReinforcements(marta.id, {{"slot_a", 1}});
  EXPECT_EQ(Form("/web/profesorado/borrar", s, {{"alumno", marta.id}}).status, 400);
  // The refused post must have left her there, and the confirmed removal below needs her.
  ASSERT_TRUE(store->FindStudent(marta.id));
  EXPECT_EQ(Form("/web/profesorado/borrar", s, {{"alumno", marta.id}, {"confirmo", "1"}}).status, 303);
  EXPECT_FALSE(store->FindStudent(marta.id));
  EXPECT_FALSE(store->FindStudentByCode(marta.code));
  EXPECT_TRUE(store->Progress(marta.id).empty());
  EXPECT_TRUE(store->Reinforcements(marta.id).empty());
  EXPECT_EQ(store->JournalCount(marta.id), 0);
  // Code 1 is the success answer of the game's calls, so the game can no longer load her data
  // either.
  EXPECT_NE(Get("/fenda/getAllData/" + marta.id + "/proj-1").Code(), 1);
}

TEST_F(Portal, CodeCardsAndTheClassAsCsv) {
  // Chosen for the CSV check below. The name gets an apostrophe in front so that it does not start
  // with '=', and its inner quotes are doubled; the surname is quoted because it contains the
  // separator ';'.
  store->CreateSchoolStudent(school.id, "=HYPERLINK(\"x\")", "Pérez; Gil");
  const Session s = Teacher();
  const Answer cards = Page("/web/profesorado/tarjetas", s);
  EXPECT_EQ(cards.status, 200);
  EXPECT_TRUE(Has(cards.body, "<span class=\"codigo\">" + marta.code + "</span>"));
  EXPECT_TRUE(Has(cards.body, "@media print"));
  // The cards carry the sign-in codes, so a card for another school's student would give that code
  // away.
  EXPECT_FALSE(Has(cards.body, outsider.code));

  const Answer csv = Page("/web/profesorado/clase.csv", s);
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(Header(csv, "Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(Header(csv, "Content-Disposition"), "attachment; filename=\"clase.csv\"");
  // Marta has sent nothing yet, so after her level the row has four zeros and an empty last field.
  // Rows end in "\r\n".
  EXPECT_TRUE(Has(csv.body, "Marta;Ruiz;" + marta.code + ";Principiante;0;0;0;0;\r\n"));
  // A spreadsheet reads no formula from it, and a field with the separator stays one field.
  EXPECT_TRUE(Has(csv.body, "\"'=HYPERLINK(\"\"x\"\")\";\"Pérez; Gil\";"));
  EXPECT_FALSE(Has(csv.body, outsider.code));
  EXPECT_EQ(Get("/web/profesorado/clase.csv").status, 303);  // signed out
}

// Every form of the portal, posted without a token, with a wrong one and with another session's: refused,
// nothing changed.
TEST_F(Portal, FormsWithoutTheSessionsTokenChangeNothing) {
  const std::string player = FirstPlayer(Register("familia@example.org", "secreto123"));
  // The sessions are opened once and used for every post below, so a sign-out form that got
  // through would also show at the end, when both pages are opened again.
  const Session teacher = Teacher();
  const Session family = SignIn("familia", "familia@example.org", "secreto123");
  const Session otherTeacher = Teacher();  // a second session of the same teacher: its own token
  ASSERT_FALSE(teacher.token.empty());
  ASSERT_FALSE(family.token.empty());
  ASSERT_NE(teacher.token, otherTeacher.token);
  // One form to try. `teacherSide` picks the session that posts it, and `fields` are filled in as
  // for a post that should work, right passwords and ticked boxes included, which leaves the token
  // as the reason for a refusal.
  struct Case {
    const char* path;
    bool teacherSide;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"/web/profesorado/refuerzos", true, {{"alumno", marta.id}, {"u.slot_a", "1"}}},
      {"/web/profesorado/alumnos", true, {{"alumnos", "Intruso"}}},
      {"/web/profesorado/renombrar", true, {{"alumno", marta.id}, {"nombre", "X"}, {"apellidos", ""}}},
      {"/web/profesorado/borrar", true, {{"alumno", marta.id}, {"confirmo", "1"}}},
      {"/web/profesorado/contrasena",
       true,
       {{"actual", "clave-profe"}, {"nueva", "otra-clave-1"}, {"repite", "otra-clave-1"}}},
      {"/web/familia/borrar-jugador", false, {{"jugador", player}, {"confirmacion", "secreto123"}}},
      {"/web/familia/borrar-cuenta", false, {{"confirmacion", "secreto123"}}},
      {"/web/familia/contrasena",
       false,
       {{"actual", "secreto123"}, {"nueva", "otra-clave-1"}, {"repite", "otra-clave-1"}}},
      {"/web/salir", true, {{"volver", "profesorado"}}},
      {"/web/salir", false, {{"volver", "familia"}}},
  };
  for (const Case& c : cases) {
    const Session& s = c.teacherSide ? teacher : family;
    // A real token of a session that is open, but not of this one. For the teacher's forms it even
    // belongs to the same teacher, which shows that a token is tied to its session and not to the
    // person.
    const std::string foreign = c.teacherSide ? otherTeacher.token : teacher.token;
    // Four wrong tokens for each of the 10 forms, 40 posts in all: "" makes Form leave the field
    // out, the zeros have the right length, the third is another session's, and the last is the
    // right one without its final digit.
    for (const std::string& token : {std::string(), std::string(64, '0'), foreign, s.token.substr(0, 63)}) {
      const Answer a = Form(c.path, s, c.fields, token);
      EXPECT_EQ(a.status, 403) << c.path << " token '" << token << "'";
      EXPECT_TRUE(Has(a.body, "No permitido")) << c.path;
    }
  }
  // Read once, after all the posts: had any of them got through, its trace would still be here,
  // such as a student "Intruso" or the name "X".
  EXPECT_TRUE(store->Reinforcements(marta.id).empty());
  EXPECT_EQ(store->StudentsOfSchool(school.id).size(), 1u);
  EXPECT_EQ(store->FindStudent(marta.id)->name, "Marta");
  EXPECT_TRUE(store->FindStudent(player));
  EXPECT_FALSE(store->AccountsWithEmail("familia@example.org").empty());
  // Both sessions still open, both passwords unchanged.
  EXPECT_TRUE(Has(Page("/web/profesorado", teacher).body, marta.code));
  EXPECT_TRUE(Has(Page("/web/familia", family).body, "familia@example.org"));
  EXPECT_FALSE(SessionFrom(Post("/web/profesorado/entrar",
                                {{"email", "pilar@example.org"}, {"password", "clave-profe"}}))
                   .empty());
}

// A chain of passwords in which each step needs the one before: clave-profe, nueva-clave-1,
// clave-web-22, clave-mail-33. Each change is checked by signing in again, so a step put in
// between has to keep the chain whole.
TEST_F(Portal, TeacherChangesAndResetsTheirPassword) {
  Session s = Teacher();
  ASSERT_EQ(Page("/web/profesorado/contrasena", s).status, 200);
  // Three refusals come first, each with one thing wrong: the current password here, then the
  // repetition, then the length.
  Answer r = Form("/web/profesorado/contrasena", s,
                  {{"actual", "mala"}, {"nueva", "nueva-clave-1"}, {"repite", "nueva-clave-1"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(Has(r.body, "no es correcta"));
  r = Form("/web/profesorado/contrasena", s,
           {{"actual", "clave-profe"}, {"nueva", "nueva-clave-1"}, {"repite", "otra"}});
  EXPECT_EQ(r.status, 400);
  r = Form("/web/profesorado/contrasena", s,
           {{"actual", "clave-profe"}, {"nueva", "corta"}, {"repite", "corta"}});
  EXPECT_EQ(r.status, 400);
  r = Form("/web/profesorado/contrasena", s,
           {{"actual", "clave-profe"}, {"nueva", "nueva-clave-1"}, {"repite", "nueva-clave-1"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(Has(r.body, "Contraseña cambiada"));
  EXPECT_FALSE(Has(Page("/web/profesorado", s).body, marta.code));  // every session ended
  // Teacher() signs in with clave-profe, which has just been replaced, so no cookie is the right
  // result.
  EXPECT_TRUE(Teacher().cookie.empty());
  s = SignIn("profesorado", "pilar@example.org", "nueva-clave-1");
  ASSERT_FALSE(s.cookie.empty());

  // The game's change-password page takes a teacher's e-mail too.
  ASSERT_EQ(PostRaw("/web/cambiar-contrasena",
                    "email=pilar%40example.org&actual=nueva-clave-1&nueva=clave-web-22&repite=clave-web-22")
                .status,
            200);
  EXPECT_FALSE(SignIn("profesorado", "pilar@example.org", "clave-web-22").cookie.empty());

  // Forgotten: the sign-in page links to it; the mail's link works once.
  EXPECT_TRUE(Has(Get("/web/olvido?para=profesorado").body, "name=\"email\""));
  // The teacher was stored with the address in lower case; the capitals show that the search for
  // it ignores case.
  r = Post("/web/olvido", {{"email", "PILAR@example.org"}, {"para", "profesorado"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(Has(r.body, "te hemos enviado un enlace"));
  std::smatch m;
  const std::string mail = LastMailText();
  // Takes the link's secret out of the mail; without it nothing below can run, hence the ASSERT.
  // The match points into `mail`, so that string has to be a variable that lives as long as `m` is
  // used.
  ASSERT_TRUE(std::regex_search(mail, m, std::regex(R"(/web/restablecer\?clave=([A-Za-z0-9.]+))"))) << mail;
  const std::string secret = m[1].str();
  EXPECT_EQ(Get("/web/restablecer?clave=" + secret).status, 200);
  // A changed link does not work.
  std::string forged = secret;
  // Swaps the last character for another digit, '0' for '1' and anything else for '0'. Length and
  // alphabet stay valid, so only the check of the secret itself can refuse it.
  forged.back() = forged.back() == '0' ? '1' : '0';
  EXPECT_EQ(Get("/web/restablecer?clave=" + forged).status, 410);
  // Opening the link with a GET above did not use it up; saving the new password does.
  r = Post("/web/restablecer", {{"clave", secret}, {"nueva", "clave-mail-33"}, {"repite", "clave-mail-33"}});
  EXPECT_TRUE(Has(r.body, "Contraseña guardada"));
  EXPECT_FALSE(SignIn("profesorado", "pilar@example.org", "clave-mail-33").cookie.empty());
  EXPECT_EQ(Get("/web/restablecer?clave=" + secret).status,
            410);  // used: the password it was made for is gone
  // An unknown address gets the same answer, and no mail.
  const auto mails = Mails().size();
  r = Post("/web/olvido", {{"email", "nadie@example.org"}, {"para", "profesorado"}});
  // The same words as for a known address, so the page does not tell who has an account. Only the
  // number of mails shows the difference.
  EXPECT_TRUE(Has(r.body, "te hemos enviado un enlace"));
  EXPECT_EQ(Mails().size(), mails);
  // Text without an '@' is refused as no address at all, which says nothing about any account.
  EXPECT_EQ(Post("/web/olvido", {{"email", "sin-arroba"}}).status, 400);
}

// Fills one account with progress, a robot session and a reset link, then follows them through the
// page, the export, the removal of one player and the removal of the account. A second family is
// there to show that the removal spares others.
TEST_F(Portal, FamilySeesProgressByNameExportsAndDeletesItsData) {
  const Answer registration = Register("familia@example.org", "secreto123");
  const std::string player = FirstPlayer(registration);
  // Kept for the end of the test, when the deleted account's token must no longer lead to anyone.
  const std::string token = registration.json["USER"].value("token", "");
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:20:30", 5, "slot_a")).Code(),
            1);
  ASSERT_EQ(Post("/fenda/saveBotData", {{"studentId", player},
                                        {"proyectId", "proj-1"},
                                        {"robPoints", "130"},
                                        {"success", "4"},
                                        {"slotIdFailed", "[slot_a]"},
                                        {"lastUpdate", "03/15/2026 10:21:00"}})
                .Code(),
            1);
  ASSERT_EQ(Post("/users/newPass", {{"email", "familia@example.org"}}).Code(), 1);  // a reset link kept
  // Taken now, because the next reset request makes another family's mail the last one.
  const std::string resetMail = LastMailText();
  Register("otra@example.org", "secreto456");
  ASSERT_EQ(Post("/users/newPass", {{"email", "otra@example.org"}}).Code(), 1);  // another account's mail
  EXPECT_TRUE(Has(Get("/web/familia").body, "/web/olvido?para=familia"));
  const Session s = SignIn("familia", "familia@example.org", "secreto123");
  ASSERT_FALSE(s.token.empty());
  Answer page = Page("/web/familia", s);
  EXPECT_TRUE(Has(page.body, "Las mayúsculas"));
  EXPECT_TRUE(Has(page.body, "5 de 5"));
  EXPECT_TRUE(Has(page.body, "✓ Completada"));
  // The time of the robot session, 10:21:00, which is later than the progress at 10:20:30; shown
  // day first and without seconds.
  EXPECT_TRUE(Has(page.body, "15/03/2026 10:21"));

  const Answer exported = Page("/web/familia/datos.json", s);
  EXPECT_EQ(Header(exported, "Content-Disposition"), "attachment; filename=\"tavol-datos.json\"");
  // Without exceptions a broken export gives a discarded value, and the check for an object then
  // stops the test before anything is indexed.
  const auto data = nlohmann::json::parse(exported.body, nullptr, false);
  ASSERT_TRUE(data.is_object()) << exported.body;
  EXPECT_EQ(data["cuenta"]["email"], "familia@example.org");
  // The registration gave the account two players; the first holds all that was saved above.
  ASSERT_EQ(data["jugadores"].size(), 2u);
  EXPECT_EQ(data["jugadores"][0]["progreso"][0]["nombre"], "Las mayúsculas");
  EXPECT_EQ(data["jugadores"][0]["progreso"][0]["estrellasPosibles"], 5);
  EXPECT_EQ(data["jugadores"][0]["sesionesRobot"][0]["unidadesFalladas"][0], "slot_a");
  ASSERT_EQ(data["jugadores"][0]["registroDeEnvios"].size(), 2u);  // the progress and the robot session
  EXPECT_EQ(data["jugadores"][0]["registroDeEnvios"][0]["tipo"], "fenda/saveProgress");
  EXPECT_FALSE(Has(exported.body, "password"));
  // An encoded Argon2 hash starts with the algorithm's name, so this would find a password hash
  // that slipped into the export.
  EXPECT_FALSE(Has(exported.body, "argon2"));

  // Deleting a player asks for the password again.
  Answer r = Form("/web/familia/borrar-jugador", s, {{"jugador", player}, {"confirmacion", "mala"}});
  // A wrong password gives 400 and the form can be tried again; 403 is kept for a bad token or
  // someone else's player.
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(store->FindStudent(player));
  r = Form("/web/familia/borrar-jugador", s, {{"jugador", player}, {"confirmacion", "secreto123"}});
  EXPECT_EQ(r.status, 303);
  EXPECT_FALSE(store->FindStudent(player));
  EXPECT_TRUE(store->Progress(player).empty());
  EXPECT_TRUE(store->RobotSessions(player).empty());
  EXPECT_EQ(store->JournalCount(player), 0);
  // Only the named player goes: of the account's two, one is left.
  EXPECT_EQ(store->StudentsOfAccount(store->AccountsWithEmail("familia@example.org")[0].id).size(), 1u);

  // Deleting the account: everything of it goes, its game session and its reset link too.
  const std::string accountId = store->AccountsWithEmail("familia@example.org")[0].id;
  // The remaining player's id is read now, as it cannot be found through the account once that is
  // gone.
  const std::string second = store->StudentsOfAccount(accountId)[0].id;
  r = Form("/web/familia/borrar-cuenta", s, {{"confirmacion", "mala"}});
  EXPECT_EQ(r.status, 400);
  ASSERT_TRUE(store->FindAccount(accountId));
  r = Form("/web/familia/borrar-cuenta", s, {{"confirmacion", "secreto123"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(Has(r.body, "se han borrado"));
  // Max-Age=0 makes the browser drop its cookie. That the server has ended the session too is
  // checked below by sending the old cookie again.
  EXPECT_TRUE(Has(Header(r, "Set-Cookie"), "Max-Age=0"));
  EXPECT_FALSE(store->FindAccount(accountId));
  EXPECT_TRUE(store->AccountsWithEmail("familia@example.org").empty());
  EXPECT_FALSE(store->FindStudent(second));
  // The store is asked by the token's digest, so the token from the registration is hashed first.
  EXPECT_FALSE(store->TokenSubject(tavol_backend::Crypto::Digest(token), 0));
  std::smatch m;
  // The secret comes from the mail kept earlier, as the account's own copies are deleted by now.
  ASSERT_TRUE(std::regex_search(resetMail, m, std::regex(R"(clave=([0-9a-f]{64}))")));
  EXPECT_FALSE(store->ResetLinkUsable(tavol_backend::Crypto::Digest(m[1].str()), 0));
  // The kept copies of its mails are gone; another account's are not.
  ASSERT_EQ(Mails().size(), 1u);
  EXPECT_TRUE(Has(LastMailText(), "To: otra@example.org"));
  EXPECT_TRUE(Has(Page("/web/familia", s).body, "name=\"password\""));  // signed out
  // The e-mail can register again, from nothing.
  EXPECT_EQ(Register("familia@example.org", "secreto123").Code(), 1);
}

// A second family tries every page and form of the first: it sees and changes nothing of it.
TEST_F(Portal, AFamilyReachesNothingOfAnother) {
  const std::string player = FirstPlayer(Register("familia@example.org", "secreto123"));
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:20:30", 5, "slot_a")).Code(),
            1);
  Register("otra@example.org", "secreto456");
  // A family properly signed in, with a valid cookie, token and password of its own, so what is
  // refused below is refused because of whose data it is.
  const Session intruder = SignIn("familia", "otra@example.org", "secreto456");
  ASSERT_FALSE(intruder.token.empty());
  EXPECT_FALSE(Has(Page("/web/familia", intruder).body, "Las mayúsculas"));
  EXPECT_FALSE(Has(Page("/web/familia/datos.json", intruder).body, player));
  // The first family's player, deleted with the intruder's own valid token and password.
  const Answer r =
      Form("/web/familia/borrar-jugador", intruder, {{"jugador", player}, {"confirmacion", "secreto456"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(store->FindStudent(player));
  // A school student is no family's player either.
  EXPECT_EQ(
      Form("/web/familia/borrar-jugador", intruder, {{"jugador", marta.id}, {"confirmacion", "secreto456"}})
          .status,
      403);
  EXPECT_TRUE(store->FindStudent(marta.id));
  // A family's session opens no teacher page or form, and a teacher's no family page.
  for (const char* path :
       {"/web/profesorado/alumno?id=", "/web/profesorado/tarjetas", "/web/profesorado/clase.csv"}) {
    const Answer a = Page(std::string(path) + marta.id, intruder);
    EXPECT_FALSE(Has(a.body, marta.code)) << path;
  }
  EXPECT_NE(Form("/web/profesorado/borrar", intruder, {{"alumno", marta.id}, {"confirmo", "1"}}).status, 200);
  // The store settles it, as a removal that works answers 303 and not 200.
  EXPECT_TRUE(store->FindStudent(marta.id));
  const Session teacher = Teacher();
  EXPECT_FALSE(Has(Page("/web/familia", teacher).body, "familia@example.org"));
  EXPECT_NE(
      Form("/web/familia/borrar-jugador", teacher, {{"jugador", player}, {"confirmacion", "secreto123"}})
          .status,
      200);
  // Here too the player still being in the store is what counts. The password sent was the right
  // one for the family's account, but the session was a teacher's.
  EXPECT_TRUE(store->FindStudent(player));
}

// Juan's session and token are valid, and Form sends his own token by default, so the refusals can
// only come from Marta being in another school. Pages that list a class must leave her out; those
// that name her must answer 403.
TEST_F(Portal, ASecondTeacherReachesNoneOfTheFirstsStudents) {
  const Session juan = Teacher("juan@example.org");
  ASSERT_FALSE(juan.token.empty());
  EXPECT_FALSE(Has(Page("/web/profesorado", juan).body, marta.code));
  EXPECT_FALSE(Has(Page("/web/profesorado/tarjetas", juan).body, marta.code));
  EXPECT_FALSE(Has(Page("/web/profesorado/clase.csv", juan).body, marta.code));
  EXPECT_EQ(Page("/web/profesorado/alumno?id=" + marta.id, juan).status, 403);
  // Each of these would change Marta if it were accepted; the store is read after the loop to show
  // that none did.
  for (const auto& [path, fields] : std::vector<std::pair<std::string, Fields>>{
           {"/web/profesorado/refuerzos", {{"alumno", marta.id}, {"u.slot_a", "1"}}},
           {"/web/profesorado/renombrar", {{"alumno", marta.id}, {"nombre", "X"}}},
           {"/web/profesorado/borrar", {{"alumno", marta.id}, {"confirmo", "1"}}}}) {
    EXPECT_EQ(Form(path, juan, fields).status, 403) << path;
  }
  EXPECT_TRUE(store->Reinforcements(marta.id).empty());
  EXPECT_EQ(store->FindStudent(marta.id)->name, "Marta");
}

// The steps show the order of choice: the cookie set by the switch, then the browser's
// Accept-Language, then Spanish.
TEST_F(Portal, LanguageFromTheSwitchOrTheBrowser) {
  EXPECT_TRUE(Has(Get("/web/profesorado").body, "<html lang=\"es\">"));
  // A browser that puts Catalan first gets the Valencian pages, marked "ca-valencia".
  Answer a = GetWith("/web/profesorado", {{"Accept-Language", "ca-ES,ca;q=0.9,es;q=0.8"}});
  EXPECT_TRUE(Has(a.body, "<html lang=\"ca-valencia\">"));
  EXPECT_TRUE(Has(a.body, "Professorat"));
  // German has the higher weight (1 when none is given) but is not offered, so English wins with
  // 0.5.
  a = GetWith("/web/familia", {{"Accept-Language", "de-DE, en;q=0.5"}});
  EXPECT_TRUE(Has(a.body, "<html lang=\"en\">"));
  // The switch sets a cookie and goes back to the page, only ever one of this server's.
  a = Get("/web/idioma?l=en&volver=%2Fweb%2Fprofesorado");
  EXPECT_EQ(a.status, 303);
  EXPECT_EQ(Header(a, "Location"), "/web/profesorado");
  EXPECT_TRUE(Has(Header(a, "Set-Cookie"), "tavol_idioma=en;"));
  // Decoded, these are a full URL, a "//host" address, which a browser reads as another server,
  // and a path under /web/ with a double slash inside. All three fall back to the family page.
  for (const char* away : {"https%3A%2F%2Fexample.org%2F", "%2F%2Fexample.org", "%2Fweb%2F%2Fexample.org"}) {
    EXPECT_EQ(Header(Get(std::string("/web/idioma?l=en&volver=") + away), "Location"), "/web/familia")
        << away;
  }
  // "xx" is none of the languages offered, so no cookie is set.
  EXPECT_EQ(Header(Get("/web/idioma?l=xx&volver=%2Fweb%2Ffamilia"), "Set-Cookie"), "");
  // The cookie says English and the browser Spanish: the visitor's own choice on the switch wins.
  a = GetWith("/web/profesorado", {{"Cookie", "tavol_idioma=en"}, {"Accept-Language", "es"}});
  EXPECT_TRUE(Has(a.body, "Teachers"));
  EXPECT_TRUE(Has(a.body, "Forgotten your password?"));
}

// Secure follows the public URL: with an http one the first test expects a cookie without it. Both
// the session cookie and the language cookie have to follow.
TEST_F(Portal, CookiesAreSecureWhenThePublicUrlIsHttps) {
  api->SetPublicUrl("https://tavol.example.org/");
  const Answer in =
      Post("/web/profesorado/entrar", {{"email", "pilar@example.org"}, {"password", "clave-profe"}});
  EXPECT_TRUE(Has(Header(in, "Set-Cookie"), "; Secure"));
  EXPECT_TRUE(Has(Header(Get("/web/idioma?l=va&volver=%2Fweb%2Ffamilia"), "Set-Cookie"), "; Secure"));
}

// The administration commands agree with the pages: reinforcement only from the catalogue (when one is
// given), and a teacher's password reset like a family's.
TEST_F(Portal, AdminChecksReinforcementUnitsAndResetsATeachersPassword) {
  // Runs the server program's admin command as a separate process on the fixture's own database,
  // so its effects can be read through `store` at once. The data folder and the store's arguments
  // go before the command's own. It returns the exit status; `err` is replaced at each call and
  // standard output is dropped.
  auto admin = [&](std::vector<std::string> command, const std::string& input, std::string& err) {
    std::vector<std::string> args = {"admin", "--data-dir", dir.path().string()};
    for (const auto& a : database->ServerArgs()) args.push_back(a);
    args.insert(args.end(), command.begin(), command.end());
    std::string out;
    return backendtest::RunProgram(args, input, out, err);
  };
  const std::string content = (dir / "catalogue").string();
  std::string err;
  EXPECT_EQ(
      admin({"--content", content, "set-reinforcement", marta.code, "x\"onfocus=\"alert(5):1"}, "", err), 2);
  EXPECT_TRUE(Has(err, "no esta en el catalogo")) << err;
  // A unit is given as id:year. The page takes the year from the catalogue, while the command is
  // told it and compares: slot_o2 belongs to year 2, so ":1" is refused and nothing is stored.
  EXPECT_EQ(admin({"--content", content, "set-reinforcement", marta.code, "slot_o2:1"}, "", err), 2);
  EXPECT_TRUE(Has(err, "es de 2")) << err;
  EXPECT_TRUE(store->Reinforcements(marta.id).empty());
  EXPECT_EQ(admin({"--content", content, "set-reinforcement", marta.code, "slot_a:1", "slot_o2:2"}, "", err),
            0)
      << err;
  EXPECT_EQ(store->Reinforcements(marta.id).size(), 2u);

  // The new password comes on standard input and not among the arguments. The line break ends it
  // and is not part of it, as the sign-in with "clave-admin-1" below shows.
  EXPECT_EQ(admin({"reset-password", "proj-1", "pilar@example.org"}, "clave-admin-1\n", err), 0) << err;
  EXPECT_TRUE(SignIn("profesorado", "pilar@example.org", "clave-profe").cookie.empty());
  EXPECT_FALSE(SignIn("profesorado", "pilar@example.org", "clave-admin-1").cookie.empty());
  // Only within the teacher's project.
  EXPECT_EQ(admin({"reset-password", "proj-2", "pilar@example.org"}, "clave-admin-2\n", err), 1);
}

// Month first goes in and day first comes out: "03/07/2025 14:05:09" gives "07/03/2025 14:05". A
// month 13, missing seconds or an empty text give "", and so does 01/01/0001, although it is well
// formed.
TEST(PortalPages, DatesAreShownDayFirstWithoutSeconds) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"03/07/2025 14:05:09", "07/03/2025 14:05"},
                                                                  {"12/31/2026 23:59:59", "31/12/2026 23:59"},
                                                                  {"01/01/0001 00:00:00", ""},
                                                                  {"13/01/2025 10:00:00", ""},
                                                                  {"03/07/2025 14:05", ""},
                                                                  {"", ""}};
  for (const auto& [game, shown] : cases) EXPECT_EQ(tavol_backend::Pages::ShowDate(game), shown) << game;
}

// A known `chosen` wins outright, as with "va" against "en". An empty or unknown one leaves the
// choice to the weights in `accept`, and Spanish is the answer when nothing there fits.
TEST(PortalPages, TheLanguageIsTheSwitchsThenTheBrowsersBestOfThree) {
  using tavol_backend::Pages::Lang;
  struct Case {
    const char* chosen;
    const char* accept;
    Lang expected;
  };
  // In "fr, en;q=0.4, ca;q=0.5" French is not offered and 0.5 beats 0.4, so Valencian wins
  // although English is listed first. A weight of 0 means "not wanted", so "en;q=0" loses to
  // Spanish at 0.1. The unreadable weight in "en;q=abc" does not count for English either, and
  // Spanish remains.
  for (const Case& c : std::vector<Case>{{"va", "en", Lang::Va},
                                         {"", "en-GB,en;q=0.9", Lang::En},
                                         {"", "ca-ES-valencia", Lang::Va},
                                         {"", "fr, en;q=0.4, ca;q=0.5", Lang::Va},
                                         {"", "en;q=0, es;q=0.1", Lang::Es},
                                         {"", "de", Lang::Es},
                                         {"xx", "", Lang::Es},
                                         {"", "en;q=abc", Lang::Es}}) {
    EXPECT_EQ(tavol_backend::Pages::ChooseLang(c.chosen, c.accept), c.expected)
        << c.chosen << " / " << c.accept;
  }
}

}  // namespace
