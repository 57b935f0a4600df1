// Limits that cannot lock out the innocent (a school behind one address), counted atomically; sessions that
// expire and end with a log-out or a password change.
#include <atomic>
#include <latch>
#include <regex>
#include <thread>

#include "backend/Crypto.h"
#include "backend/Form.h"
#include "backend/RateLimiter.h"
#include "backend/ServerMain.h"
#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using backendtest::Fields;
using Clock = std::chrono::steady_clock;

Fields Login(const std::string& email, const std::string& password, const std::string& device = "dev-1") {
  return {{"email", email}, {"password", password}, {"proyectId", "proj-1"}, {"deviceId", device}};
}

// A steady clock the test moves.
struct VirtualClock {
  std::shared_ptr<Clock::time_point> now = std::make_shared<Clock::time_point>(Clock::now());
  tavol_backend::RateLimiter::Clock get() const {
    return [now = now] { return *now; };
  }
  void Advance(std::chrono::seconds by) const { *now += by; }
};

TEST(RateLimiter, TryAcquireCountsWithinTheWindowAndReleaseGivesBack) {
  const VirtualClock clock;
  tavol_backend::RateLimiter limiter(3, std::chrono::seconds(60), clock.get());
  EXPECT_TRUE(limiter.TryAcquire("a"));
  EXPECT_TRUE(limiter.TryAcquire("a"));
  EXPECT_TRUE(limiter.TryAcquire("a"));
  EXPECT_FALSE(limiter.TryAcquire("a"));  // the limit reached; a refused attempt is not counted
  EXPECT_TRUE(limiter.TryAcquire("b"));   // keys are counted apart
  limiter.Release("a");
  EXPECT_TRUE(limiter.TryAcquire("a"));
  EXPECT_FALSE(limiter.TryAcquire("a"));
  clock.Advance(std::chrono::seconds(59));
  EXPECT_FALSE(limiter.TryAcquire("a"));  // just under the window
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(limiter.TryAcquire("a"));  // exactly the window: the first ones have passed
}

TEST(RateLimiter, ParallelAttemptsNeverOverrunTheLimit) {
  tavol_backend::RateLimiter limiter(10, std::chrono::seconds(60));
  std::atomic<int> granted{0};
  {
    std::latch start(64);
    std::vector<std::jthread> threads;
    for (int i = 0; i < 64; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (limiter.TryAcquire("same")) ++granted;
      });
    }
  }
  EXPECT_EQ(granted.load(), 10);
}

// Failures of one kind from an address never refuse the other calls from it: a school is behind one address.
TEST_F(BackendFixture, WrongCodesAndUnknownIdsFromOneAddressNeverRefuseItsOtherCalls) {
  Stop();
  tavol_backend::ApiSettings settings;
  settings.failuresPerAddress = 5;
  Start(settings);
  if (!Ready()) return;
  const Answer reg = Register("familia@example.org");
  const std::string player = FirstPlayer(reg);
  const auto school = store->CreateSchool("proj-1", "CEIP");
  const auto student = store->CreateSchoolStudent(school.id, "Marta", "");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Get("/fenda/login/AAAAAAAAAAA" + std::to_string(i) + "/proj-1/d").Code(), -2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields("nadie" + std::to_string(i), "03/15/2026 10:00:00"))
                  .Code(),
              -2);
  }
  // Both counters are full now.
  EXPECT_EQ(Get("/fenda/login/" + student.code + "/proj-1/d").Code(), -11);
  std::string typed = student.code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Get("/fenda/getAllData/" + typed + "/proj-1").Code(), -11);
  EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields("nadie9", "03/15/2026 10:00:00")).Code(), -11);

  struct Case {
    const char* name;
    std::function<Answer()> call;
    int code;
  };
  const std::vector<Case> cases = {
      {"upload for a known id",
       [&] { return Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:00:00")); }, 1},
      {"upload for a school student's id",
       [&] { return Post("/fenda/saveProgress", ProgressFields(student.id, "03/15/2026 10:00:00")); }, 1},
      {"all data by id", [&] { return Get("/fenda/getAllData/" + student.id + "/proj-1"); }, 1},
      {"last update", [&] { return Get("/fenda/getLastUpdateDate/" + player + "/proj-1"); }, 1},
      {"reinforcements", [&] { return Get("/fenda/getRefuerzosFenda/" + student.id + "/proj-1"); }, 1},
      {"parent login",
       [&] { return Post("/users/loginFromApp", Login("familia@example.org", "secreto123")); }, 1},
      {"registration", [&] { return Register("otra@example.org"); }, 1},
      {"reset mail",
       [&] {
         return Post("/users/newPass", {{"email", "familia@example.org"}});
       },
       1},
  };
  for (const Case& c : cases) {
    const Answer a = c.call();
    EXPECT_EQ(a.Code(), c.code) << c.name << ": " << a.body;
  }
}

// A class of 30 typing their codes at once, a few of them twice wrong, is far from the default limit.
TEST_F(BackendFixture, AClassTypingCodesWithMistakesIsNotRefused) {
  const auto school = store->CreateSchool("proj-1", "CEIP");
  for (int child = 0; child < 30; ++child) {
    const auto s = store->CreateSchoolStudent(school.id, "Alumno" + std::to_string(child), "");
    if (child % 3 == 0) {
      for (int wrong = 0; wrong < 2; ++wrong)
        EXPECT_EQ(Get("/fenda/login/" + s.code.substr(1) + "Z/proj-1/d").Code(), -2);
    }
    ASSERT_EQ(Get("/fenda/login/" + s.code + "/proj-1/tablet" + std::to_string(child)).Code(), 1) << child;
  }
}

// 64 wrong passwords at once for one e-mail: only the limit's worth is checked, the rest refused unchecked.
// The calls go to the API directly from 64 threads, so that all of them are inside it at once (the HTTP
// layer serves a few connections at a time).
TEST_F(BackendFixture, ParallelWrongPasswordsAreCheckedAtMostTheLimit) {
  Register("familia@example.org");
  std::atomic<int> wrong{0}, refused{0}, other{0};
  {
    std::latch start(64);
    std::vector<std::jthread> threads;
    for (int i = 0; i < 64; ++i) {
      threads.emplace_back([&, i] {
        tavol_backend::ApiRequest r;
        r.method = "POST";
        r.path = r.rawPath = "users/loginFromApp";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = backendtest::EncodeForm(Login("familia@example.org", "mala" + std::to_string(i)));
        r.clientAddress = "192.0.2.7";
        start.arrive_and_wait();
        const int code = api->Handle(r).Code();
        (code == -10 ? wrong : code == -11 ? refused : other)++;
      });
    }
  }
  EXPECT_EQ(wrong.load(), lastSettings.failuresPerEmail);
  EXPECT_EQ(refused.load(), 64 - lastSettings.failuresPerEmail);
  EXPECT_EQ(other.load(), 0);
  // Over loopback too: the e-mail is refused now, even with the right password.
  EXPECT_EQ(Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).Code(), -11);
}

TEST_F(BackendFixture, RegistrationsAndResetRequestsAreLimitedPerAddress) {
  Stop();
  const VirtualClock clock;
  tavol_backend::ApiSettings settings;
  settings.registrationsPerAddress = 3;
  settings.mailsPerAddress = 2;
  settings.addressWindow = std::chrono::seconds(3600);
  settings.clock = clock.get();
  Start(settings);
  if (!Ready()) return;
  EXPECT_EQ(Register("a@example.org").Code(), 1);
  EXPECT_EQ(Register("a@example.org").Code(), -7);  // a refused one counts too
  EXPECT_EQ(Register("b@example.org").Code(), 1);
  EXPECT_EQ(Register("c@example.org").Code(), -11);
  EXPECT_EQ(Register("c@example.org", "corta").Code(), -8);  // the rules still answer first
  EXPECT_FALSE(store->FindAccountByEmail("proj-1", "c@example.org"));
  EXPECT_EQ(Post("/users/newPass", {{"email", "nadie@example.org"}}).Code(), -9);
  EXPECT_EQ(Post("/users/newPass", {{"email", "a@example.org"}}).Code(), 1);
  EXPECT_EQ(Post("/users/newPass", {{"email", "b@example.org"}}).Code(), -11);
  EXPECT_EQ(Mails().size(), 1u);
  // The rest of the server still answers this address.
  EXPECT_EQ(Post("/users/loginFromApp", Login("a@example.org", "secreto123")).Code(), 1);
  clock.Advance(std::chrono::seconds(3599));
  EXPECT_EQ(Register("c@example.org").Code(), -11);
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(Register("c@example.org").Code(), 1);
  EXPECT_EQ(Post("/users/newPass", {{"email", "b@example.org"}}).Code(), 1);
}

// The session cookie a sign-in sets ("" when none).
std::string SessionFrom(const Answer& a) {
  const auto it = a.headers.find("Set-Cookie");
  if (it == a.headers.end()) return "";
  return it->second.substr(0, it->second.find(';'));
}

class Sessions : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    if (!Ready()) return;
    Stop();
    settings.unixNow = [now = now] { return *now; };
    settings.appTokenLifetime = std::chrono::seconds(1000);
    settings.webSessionLifetime = std::chrono::seconds(100);
    Start(settings);
  }
  // Whether the cookie opens the family's page (rather than the sign-in form).
  bool FamilyPage(const std::string& cookie) {
    const Answer page = GetWith("/web/familia", {{"Cookie", cookie}});
    return page.status == 200 && page.body.find("name=\"password\"") == std::string::npos;
  }
  std::string SignIn(const std::string& email, const std::string& password) {
    return SessionFrom(
        PostRaw("/web/familia/entrar", "email=" + tavol_backend::UrlEncode(email) + "&password=" + password));
  }
  std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'800'000'000);
  tavol_backend::ApiSettings settings;
};

TEST_F(Sessions, AppTokensAndWebSessionsExpire) {
  const Answer reg = Register("familia@example.org");
  const std::string registered = reg.json["USER"]["token"];
  const std::string token =
      Post("/users/loginFromApp", Login("familia@example.org", "secreto123")).json["USER"]["token"];
  const std::string cookie = SignIn("familia@example.org", "secreto123");
  ASSERT_FALSE(cookie.empty());
  const Answer in = PostRaw("/web/familia/entrar", "email=familia%40example.org&password=secreto123");
  EXPECT_NE(in.headers.find("Set-Cookie")->second.find("Max-Age=100"), std::string::npos);
  EXPECT_TRUE(api->SessionValid(registered));
  EXPECT_TRUE(api->SessionValid(token));
  EXPECT_FALSE(api->SessionValid(std::string(64, 'a')));

  *now += 100;  // exactly the web session's lifetime: still open
  EXPECT_TRUE(FamilyPage(cookie));
  *now += 1;
  EXPECT_FALSE(FamilyPage(cookie));
  *now += 1000 - 101;  // exactly the app token's lifetime
  EXPECT_TRUE(api->SessionValid(token));
  EXPECT_TRUE(api->SessionValid(registered));
  *now += 1;
  EXPECT_FALSE(api->SessionValid(token));
  EXPECT_FALSE(api->SessionValid(registered));
  // A new sign-in opens a new session.
  EXPECT_TRUE(FamilyPage(SignIn("familia@example.org", "secreto123")));
}

TEST_F(Sessions, LogoutEndsTheDevicesTokensTheRegistrationsIncluded) {
  const Answer reg = Register("familia@example.org");
  const std::string userId = reg.json["USER"]["userId"];
  const std::string registered = reg.json["USER"]["token"];
  const std::string tablet =
      Post("/users/loginFromApp", Login("familia@example.org", "secreto123", "tablet")).json["USER"]["token"];
  const std::string phone =
      Post("/users/loginFromApp", Login("familia@example.org", "secreto123", "phone")).json["USER"]["token"];
  const std::string cookie = SignIn("familia@example.org", "secreto123");
  ASSERT_EQ(
      Post("/users/logOut", {{"studentId", userId}, {"proyectId", "proj-1"}, {"deviceId", "tablet"}}).Code(),
      1);
  EXPECT_FALSE(api->SessionValid(tablet));
  EXPECT_FALSE(api->SessionValid(registered));  // the registration named no device
  EXPECT_TRUE(api->SessionValid(phone));
  EXPECT_TRUE(FamilyPage(cookie));  // the web pages are not that device

  // A registration that names its device keeps its session under it.
  const Answer named = Post("/users/registerFromApp", {{"email", "otra@example.org"},
                                                       {"password", "secreto123"},
                                                       {"proyectId", "proj-1"},
                                                       {"deviceId", "movil"}});
  ASSERT_EQ(named.Code(), 1) << named.body;
  const std::string other = named.json["USER"]["userId"];
  const std::string namedToken = named.json["USER"]["token"];
  ASSERT_EQ(
      Post("/users/logOut", {{"studentId", other}, {"proyectId", "proj-1"}, {"deviceId", "tablet"}}).Code(),
      1);
  EXPECT_TRUE(api->SessionValid(namedToken));
  ASSERT_EQ(
      Post("/users/logOut", {{"studentId", other}, {"proyectId", "proj-1"}, {"deviceId", "movil"}}).Code(),
      1);
  EXPECT_FALSE(api->SessionValid(namedToken));
}

// The link of the last reset mail's secret.
std::string LinkSecret(const std::string& mail) {
  std::smatch m;
  return std::regex_search(mail, m, std::regex(R"(clave=([0-9a-f]{64}))")) ? m[1].str() : std::string();
}

// Every way of changing a password ends every session of the account and every reset link not used yet.
TEST_F(Sessions, APasswordChangeEndsSessionsAndOutstandingResetLinks) {
  struct Case {
    const char* name;
    // Changes the password of `email` to "nuevaclave1"; `link` is a reset link it may use.
    std::function<void(const std::string& email, const std::string& link)> change;
  };
  const std::vector<Case> cases = {
      {"password page",
       [&](const std::string& email, const std::string&) {
         const Answer a = PostRaw("/web/cambiar-contrasena",
                                  "email=" + tavol_backend::UrlEncode(email) +
                                      "&actual=secreto123&nueva=nuevaclave1&repite=nuevaclave1");
         EXPECT_NE(a.body.find("Contraseña cambiada"), std::string::npos) << a.body;
       }},
      {"reset link",
       [&](const std::string&, const std::string& link) {
         const Answer a =
             PostRaw("/web/restablecer", "clave=" + link + "&nueva=nuevaclave1&repite=nuevaclave1");
         EXPECT_NE(a.body.find("Contraseña guardada"), std::string::npos) << a.body;
       }},
      {"admin reset-password",
       [&](const std::string& email, const std::string&) {
         std::ostringstream out, err;
         std::istringstream in("nuevaclave1\n");
         EXPECT_EQ(tavol_backend::ServerMain({"tavol-server", "admin", "--database", database->url(),
                                              "reset-password", "proj-1", email},
                                             out, err, in),
                   0)
             << err.str();
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string email = "familia" + std::to_string(++n) + "@example.org";
    const std::string registered = Register(email).json["USER"]["token"];
    const std::string token = Post("/users/loginFromApp", Login(email, "secreto123")).json["USER"]["token"];
    const std::string cookie = SignIn(email, "secreto123");
    ASSERT_EQ(Post("/users/newPass", {{"email", email}}).Code(), 1) << c.name;
    const std::string first = LinkSecret(LastMailText());
    ASSERT_EQ(Post("/users/newPass", {{"email", email}}).Code(), 1) << c.name;
    const std::string second = LinkSecret(LastMailText());
    ASSERT_NE(first, second);
    c.change(email, second);
    EXPECT_FALSE(api->SessionValid(registered)) << c.name;
    EXPECT_FALSE(api->SessionValid(token)) << c.name;
    EXPECT_FALSE(FamilyPage(cookie)) << c.name;
    EXPECT_FALSE(api->ResetLinkUsable(first)) << c.name;
    EXPECT_EQ(Get("/web/restablecer?clave=" + first).status, 410) << c.name;
    EXPECT_EQ(Post("/users/loginFromApp", Login(email, "nuevaclave1")).Code(), 1) << c.name;
  }
}

}  // namespace

// The web sign-in counts wrong passwords per e-mail: a teacher's mistakes never lock out the other teachers
// of the school, who sign in from the same address.
TEST_F(BackendFixture, WebSignInFailuresAreCountedPerEmail) {
  Stop();
  tavol_backend::ApiSettings settings;
  settings.failuresPerEmail = 2;
  settings.failuresPerAddress = 3;
  Start(settings);
  if (!Ready()) return;
  const auto school = store->CreateSchool("proj-1", "CEIP Sol");
  for (const char* email : {"pilar@example.org", "juan@example.org", "ana@example.org"}) {
    tavol_backend::Teacher t;
    t.schoolId = school.id;
    t.name = email;
    t.email = email;
    t.passwordHash = tavol_backend::Crypto::HashPassword("clave-profe");
    store->CreateTeacher(t);
  }
  auto signIn = [&](const std::string& email, const std::string& password) {
    const Answer a = PostRaw("/web/profesorado/entrar",
                             "email=" + tavol_backend::UrlEncode(email) + "&password=" + password);
    if (!SessionFrom(a).empty()) return std::string("in");
    return std::string(a.body.find("Demasiados") != std::string::npos ? "limited" : "refused");
  };
  EXPECT_EQ(signIn("pilar@example.org", "mala1"), "refused");
  EXPECT_EQ(signIn("pilar@example.org", "mala2"), "refused");
  EXPECT_EQ(signIn("pilar@example.org", "clave-profe"), "limited");  // her e-mail's limit
  EXPECT_EQ(signIn("juan@example.org", "clave-profe"), "in");        // a colleague on the same address
  EXPECT_EQ(signIn("nadie@example.org", "x"), "refused");            // the address's third failure
  EXPECT_EQ(signIn("ana@example.org", "clave-profe"), "limited");    // the address's limit
}
