// The teacher's and the family's signed-in pages: sign-in, what each sees, and that neither reaches
// another school's or another family's data.
#include "backend/Crypto.h"
#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;

// The session cookie a sign-in sets ("" when none).
std::string SessionFrom(const Answer& a) {
  const auto it = a.headers.find("Set-Cookie");
  if (it == a.headers.end()) return "";
  const std::string& v = it->second;
  // Keeps only the name=value pair, the form a Cookie header takes: "s=abc; HttpOnly" gives
  // "s=abc". Without a semicolon, find returns npos and the whole value is kept.
  return v.substr(0, v.find(';'));
}

class Portal : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // The rest of the set-up uses the store, so it stops here when the base fixture is not ready.
    if (!Ready()) return;
    school = store->CreateSchool("proj-1", "CEIP Sol");
    // The second school is in the same project, so what hides its student from the teacher must be
    // the school and not the project.
    other = store->CreateSchool("proj-1", "CEIP Luna");
    tavol_backend::Teacher t;
    t.schoolId = school.id;
    t.name = "Pilar";
    t.email = "pilar@example.org";
    t.passwordHash = tavol_backend::Crypto::HashPassword("clave-profe");
    store->CreateTeacher(t);
    marta = store->CreateSchoolStudent(school.id, "Marta", "");
    outsider = store->CreateSchoolStudent(other.id, "Iker", "");
  }
  tavol_backend::School school, other;
  tavol_backend::Student marta, outsider;
};

TEST_F(Portal, TeacherSeesTheSchoolsCodesAndSetsReinforcement) {
  Answer page = Get("/web/profesorado");
  EXPECT_NE(page.body.find("name=\"password\""), std::string::npos);
  EXPECT_EQ(SessionFrom(PostRaw("/web/profesorado/entrar", "email=pilar%40example.org&password=mala")), "");
  const Answer in = PostRaw("/web/profesorado/entrar", "email=pilar%40example.org&password=clave-profe");
  EXPECT_EQ(in.status, 303);
  const std::string cookie = SessionFrom(in);
  ASSERT_FALSE(cookie.empty());
  // HttpOnly keeps scripts in the page from reading the session cookie.
  EXPECT_NE(in.headers.find("Set-Cookie")->second.find("HttpOnly"), std::string::npos);
  page = GetWith("/web/profesorado", {{"Cookie", cookie}});
  EXPECT_NE(page.body.find(marta.code), std::string::npos);
  EXPECT_EQ(page.body.find(outsider.code), std::string::npos);  // another school's student

  // These posts go through a client of their own because each has to carry the session cookie as a
  // header.
  httplib::Client client("127.0.0.1", port);
  auto post = [&](const std::string& student, const std::string& slots) {
    return client.Post("/web/profesorado/refuerzos", {{"Cookie", cookie}},
                       "alumno=" + student + "&refuerzo=" + slots, "application/x-www-form-urlencoded");
  };
  // In form encoding %3A is a colon and + a space, so the field arrives as "slot_a:1 slot_g:2",
  // two slots with their course.
  auto r = post(marta.id, "slot_a%3A1+slot_g%3A2");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  ASSERT_EQ(store->Reinforcements(marta.id).size(), 2u);
  EXPECT_EQ(Get("/fenda/getRefuerzosFenda/" + marta.id + "/proj-1").json["REFUERZOS"].size(), 2u);
  // Course 9 is outside 1 to 6. The answer must say so, and the two slots stored before must
  // survive the refused request.
  r = post(marta.id, "slot_a%3A9");
  EXPECT_NE(r->body.find("curso de 1 a 6"), std::string::npos);
  EXPECT_EQ(store->Reinforcements(marta.id).size(), 2u);
  // The slot list is valid this time, so the 403 has to come from the student belonging to the
  // other school.
  r = post(outsider.id, "slot_a%3A1");
  EXPECT_EQ(r->status, 403);
  EXPECT_TRUE(store->Reinforcements(outsider.id).empty());
  // Signed out: the cookie no longer opens the page.
  client.Post("/web/salir", {{"Cookie", cookie}}, "volver=profesorado", "application/x-www-form-urlencoded");
  // The old cookie is sent again on purpose: the session must have ended on the server, not merely
  // been forgotten by the browser.
  EXPECT_EQ(GetWith("/web/profesorado", {{"Cookie", cookie}}).body.find(marta.code), std::string::npos);
}

TEST_F(Portal, FamilySeesOnlyItsOwnPlayersProgress) {
  const std::string player = FirstPlayer(Register("familia@example.org", "secreto123"));
  const std::string stranger = FirstPlayer(Register("otra@example.org", "secreto123"));
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:20:30", 5, "slot_g")).Code(),
            1);
  // The slot name occurs only in the other family's upload, so finding it on the page would prove
  // a leak.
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
  // A well-formed cookie with an invented session value must get the sign-in form, just as having
  // no session does.
  EXPECT_NE(GetWith("/web/familia", {{"Cookie", "tavol_sesion=" + std::string(64, 'a')}})
                .body.find("name=\"password\""),
            std::string::npos);
}

}  // namespace
