// Parent accounts: registration rules, login codes, rate limits, log-out, the reset link and the
// change-password page.
#include <regex>

#include "backend/Crypto.h"

#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using backendtest::Fields;

// The device matters because log-out ends a token by device; tests that log in from two devices
// pass their own names.
Fields Login(const std::string& email, const std::string& password, const std::string& device = "dev-1") {
  return {{"email", email}, {"password", password}, {"proyectId", "proj-1"}, {"deviceId", device}};
}

TEST_F(BackendFixture, RegistrationRulesAreCheckedOnTheServer) {
  struct Case {
    const char* name;
    std::string email;
    std::string password;
    int code;
  };
  const std::vector<Case> cases = {
      {"no at sign", "familia.example.org", "secreto123", -8},
      {"no dot", "familia@example", "secreto123", -8},
      {"7 characters", "a@b.es", "1234567", -8},
      {"7 characters with accents", "a@b.es", "ñáéíóúü", -8},
      {"email too long", std::string(250, 'a') + "@b.es", "secreto123", -1},
      {"8 characters", "a@b.es", "12345678", 1},
      {"same e-mail again", "a@b.es", "otraclave1", -7},
      {"same e-mail, other letter case", "A@B.ES", "otraclave1", -7},
  };
  for (const Case& c : cases) {
    const Answer a = Register(c.email, c.password);
    EXPECT_EQ(a.Code(), c.code) << c.name << ": " << a.body;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
  // The same e-mail in another project is another account.
  EXPECT_EQ(Register("a@b.es", "12345678", "proj-2").Code(), 1);
}

TEST_F(BackendFixture, LoginAnswersTheGamesCodesAndTheAccountsPlayers) {
  const Answer reg = Register("familia@example.org", "secreto123");
  // An unknown e-mail (-9) and a wrong password (-10) have different codes, so the game can tell
  // them apart.
  EXPECT_EQ(Post("/users/loginFromApp", Login("nadie@example.org", "secreto123")).Code(), -9);
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto12")).Code(), -10);
  const Answer ok = Post("/users/loginFromApp", Login("FAMILIA@example.org", "secreto123"));
  ASSERT_EQ(ok.Code(), 1) << ok.body;
  EXPECT_EQ(ok.json["USER"]["userId"], reg.json["USER"]["userId"]);
  // The login was typed in capitals; the answer carries the e-mail as it was registered.
  EXPECT_EQ(ok.json["USER"]["email"], "familia@example.org");
  // Each login issues a token of its own instead of handing back the one from registration.
  EXPECT_NE(ok.json["USER"]["token"], reg.json["USER"]["token"]);
  EXPECT_EQ(ok.json["STUDENTS"], reg.json["STUDENTS"]);
  EXPECT_EQ(ok.json["USER"]["lastStudentId"], reg.json["STUDENTS"][0]["studentId"]);
}

// Two devices of one account are logged in, so that ending one token can be seen to leave the
// other alone.
TEST_F(BackendFixture, TokensAreStoredOnlyAsDigestsAndLogoutEndsTheDevicesToken) {
  Register("familia@example.org", "secreto123");
  const Answer a = Post("/users/loginFromApp", Login("familia@example.org", "secreto123", "tablet"));
  const Answer b = Post("/users/loginFromApp", Login("familia@example.org", "secreto123", "phone"));
  const std::string tokenA = a.json["USER"]["token"], tokenB = b.json["USER"]["token"];
  const std::string userId = a.json["USER"]["userId"];
  EXPECT_FALSE(store->TokenExists(tokenA));  // the token itself is never stored
  EXPECT_TRUE(store->TokenExists(tavol_backend::Crypto::Digest(tokenA)));
  // The field named studentId carries the account's userId here; together with the project and the
  // device it selects the token to end.
  const Answer out =
      Post("/users/logOut", {{"studentId", userId}, {"proyectId", "proj-1"}, {"deviceId", "tablet"}});
  EXPECT_EQ(out.Code(), 1);
  EXPECT_FALSE(store->TokenExists(tavol_backend::Crypto::Digest(tokenA)));
  EXPECT_TRUE(store->TokenExists(tavol_backend::Crypto::Digest(tokenB)));
  // A second log-out of the same device is still a success (nothing left to end).
  EXPECT_EQ(
      Post("/users/logOut", {{"studentId", userId}, {"proyectId", "proj-1"}, {"deviceId", "tablet"}}).Code(),
      1);
}

TEST_F(BackendFixture, FailedLoginsAreLimitedPerEmailAndPerAddress) {
  // Start assigns a new std::thread, and assigning over one that is still joinable terminates the
  // process, so a running server has to be stopped before starting with other settings.
  Stop();
  // The clock's lambda holds a copy of the shared pointer, so moving *now here moves the time the
  // running server reads, without any real waiting.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  tavol_backend::ApiSettings settings;
  settings.failuresPerEmail = 3;
  settings.failuresPerAddress = 6;
  settings.clock = [now] { return *now; };
  Start(settings);
  Register("familia@example.org", "secreto123");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "malamala")).Code(), -10);
  // The fourth try is refused, even with the right password.
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).Code(), -11);
  // Other e-mails from the same address until the address's limit.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("/users/loginFromApp", Login("x@y.es", "whatever")).Code(), -9);
  EXPECT_EQ(Post("/users/loginFromApp", Login("z@y.es", "whatever")).Code(), -11);
  // The window passes.
  *now += std::chrono::minutes(16);
  // No window length is set in this test, so it passes only while the one in force is no longer
  // than 16 minutes.
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).Code(), 1);
}

// The link of the last reset mail, and its secret.
std::string LinkIn(const std::string& mail) {
  // Group 1 is the whole link and group 2 its 64 hexadecimal digits. Only the link is returned,
  // empty when the mail has none; callers cut the secret out of it themselves.
  std::smatch m;
  const std::regex link(R"((http://[^\s]+/web/restablecer\?clave=([0-9a-f]{64})))");
  return std::regex_search(mail, m, link) ? m[1].str() : std::string();
}

TEST_F(BackendFixture, ForgottenPasswordMailsALinkThatWorksOnce) {
  Register("familia@example.org", "secreto123");
  // An unknown e-mail is answered with -9 and must not produce a mail.
  EXPECT_EQ(Post("/users/newPass", {{"email", "nadie@example.org"}}).Code(), -9);
  EXPECT_TRUE(Mails().empty());
  ASSERT_EQ(Post("/users/newPass", {{"email", "familia@example.org"}}).Code(), 1);
  ASSERT_EQ(Mails().size(), 1u);
  const std::string mail = LastMailText();
  EXPECT_NE(mail.find("To: familia@example.org"), std::string::npos);
  const std::string link = LinkIn(mail);
  ASSERT_FALSE(link.empty()) << mail;
  // Start gives the API BaseUrl() as its public address, so the mailed link has to begin with it.
  EXPECT_EQ(link.rfind(BaseUrl(), 0), 0u);
  // The 6 skips the length of "clave=", leaving the secret alone.
  const std::string secret = link.substr(link.find("clave=") + 6);
  EXPECT_EQ(log.str().find(secret), std::string::npos);  // the log never names it

  // The cut falls one character before the end of BaseUrl(), which must be a slash: it becomes the
  // first character of the path that Get needs.
  const std::string target = link.substr(BaseUrl().size() - 1);
  // Opening the page does not use the link up; only the accepted form further down does.
  Answer page = Get(target);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("name=\"nueva\""), std::string::npos);

  // Mismatched confirmation: the link stays usable.
  Answer done = PostRaw("/web/restablecer", "clave=" + secret + "&nueva=nuevaclave1&repite=otra");
  EXPECT_NE(done.body.find("no coinciden"), std::string::npos);
  done = PostRaw("/web/restablecer", "clave=" + secret + "&nueva=nuevaclave1&repite=nuevaclave1");
  EXPECT_NE(done.body.find("Contraseña guardada"), std::string::npos) << done.body;
  // The change is proved by logging in: the old password stops working and the new one takes its
  // place.
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).Code(), -10);
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "nuevaclave1")).Code(), 1);

  // Used once: the second time it is refused.
  EXPECT_EQ(Get(target).status, 410);
  // The form is posted directly, without the page, so the refusal has to come from the handler of
  // the form too; the login below shows that the password did not change.
  done = PostRaw("/web/restablecer", "clave=" + secret + "&nueva=terceraclave&repite=terceraclave");
  EXPECT_NE(done.body.find("no es valido"), std::string::npos);
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "terceraclave")).Code(), -10);
}

// Checks the last second of a link's life and the first one after it.
TEST_F(BackendFixture, ResetLinksExpire) {
  Stop();
  // Link lifetimes follow unixNow, a separate setting from the steady clock used for login limits.
  // A fixed start keeps the sums exact.
  auto now = std::make_shared<std::int64_t>(1'800'000'000);
  tavol_backend::ApiSettings settings;
  settings.unixNow = [now] { return *now; };
  settings.resetLinkLifetime = std::chrono::seconds(3600);
  Start(settings);
  Register("familia@example.org", "secreto123");
  ASSERT_EQ(Post("/users/newPass", {{"email", "familia@example.org"}}).Code(), 1);
  const std::string link = LinkIn(LastMailText());
  const std::string secret = link.substr(link.find("clave=") + 6);
  *now += 3599;
  // At 3599 seconds of 3600 the link still opens.
  EXPECT_EQ(Get("/web/restablecer?clave=" + secret).status, 200);
  *now += 1;
  // At exactly 3600 seconds it is gone: the end of the lifetime is not part of it.
  EXPECT_EQ(Get("/web/restablecer?clave=" + secret).status, 410);
  // The answer is not looked at; what counts is that the old password still logs in afterwards.
  PostRaw("/web/restablecer", "clave=" + secret + "&nueva=nuevaclave1&repite=nuevaclave1");
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).Code(), 1);
}

// Three requests pass and the fourth is refused with -11. Counting the files shows that the
// refused one sent nothing.
TEST_F(BackendFixture, ResetMailsArePacedPerEmail) {
  Register("familia@example.org", "secreto123");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("/users/newPass", {{"email", "familia@example.org"}}).Code(), 1);
  EXPECT_EQ(Post("/users/newPass", {{"email", "familia@example.org"}}).Code(), -11);
  EXPECT_EQ(Mails().size(), 3u);
}

// The two refused forms come first and must change nothing, since the last one still gives
// secreto123 as the current password.
TEST_F(BackendFixture, ChangePasswordPage) {
  Register("familia@example.org", "secreto123");
  Answer page = Get("/web/cambiar-contrasena");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<html lang=\"es\">"), std::string::npos);
  EXPECT_NE(page.body.find("<label for=\"actual\">"), std::string::npos);
  // PostRaw sends the body as it is, so the @ is written here already encoded as %40.
  page = PostRaw("/web/cambiar-contrasena",
                 "email=familia%40example.org&actual=mala&nueva=nuevaclave1&repite=nuevaclave1");
  EXPECT_NE(page.body.find("no son correctos"), std::string::npos);
  // The current password is right this time, so only the length of "corta", 5 characters, can be
  // the reason for the refusal.
  page = PostRaw("/web/cambiar-contrasena",
                 "email=familia%40example.org&actual=secreto123&nueva=corta&repite=corta");
  EXPECT_NE(page.body.find("al menos 8"), std::string::npos);
  page = PostRaw("/web/cambiar-contrasena",
                 "email=familia%40example.org&actual=secreto123&nueva=nuevaclave1&repite=nuevaclave1");
  EXPECT_NE(page.body.find("Contraseña cambiada"), std::string::npos) << page.body;
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "nuevaclave1")).Code(), 1);
  EXPECT_EQ(Get("/web/privacidad").status, 200);
  // An unknown page under /web/ is a plain 404, not some default page.
  EXPECT_EQ(Get("/web/nada").status, 404);
}

}  // namespace
