#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "backend/Pages.h"
#include "backend/RateLimiter.h"
#include "backend/Store.h"

namespace tavol_backend {

class Api;

struct WebRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> form;   // the posted form, already parsed
  std::map<std::string, std::string> query;  // the query string's parameters (first value of each)
  std::string sessionSecret;                 // the session cookie's value, or empty
  std::string languageCookie;                // the language cookie's value, or empty
  std::string acceptLanguage;                // the Accept-Language header
  std::string clientAddress;
};

struct WebAnswer {
  int status = 200;
  std::string html;         // the body (an HTML page unless contentType says otherwise)
  std::string contentType;  // empty for an HTML page
  std::string filename;     // a download: sent with Content-Disposition: attachment
  std::string location;     // a redirect after a post (303)
  std::string setCookie;    // a Set-Cookie header value, or empty
  std::string note;         // for the log line
};

// The signed-in pages: the teacher's (the school's students, their progress, codes and reinforcement units)
// and the family's (each player's progress, the account's data). A session is a random secret in an HttpOnly,
// SameSite=Strict cookie (Secure when the public URL is https), stored as a digest like the game's tokens;
// every form of a session carries a token derived from its secret, and a post without it changes nothing.
// A session ends after the API's webSessionLifetime; sign-in failures are limited per e-mail and per address
// with the API's limits (failuresPerEmail, failuresPerAddress).
// Units, years and areas come from the catalogue the server hosts.
class WebPortal {
 public:
  static constexpr const char* kCookie = "tavol_sesion";
  static constexpr const char* kLanguageCookie = "tavol_idioma";
  WebPortal(Store& store, Api& api);

  // None when the path is not one of the portal's.
  std::optional<WebAnswer> Handle(const WebRequest& request);
  // Whether a request to a page under /web/ hashes or verifies a password: signing in, and the password
  // change and reset forms.
  static bool UsesPasswordHash(const std::string& method, const std::string& path);

 private:
  struct Session {
    std::string secret;
    std::optional<tavol_backend::Teacher> teacher;
    std::optional<Account> account;
    std::string token;  // the forms' anti-forgery token
  };
  std::optional<Session> Open(const WebRequest& request, bool teacher);
  // The checks of every teacher's form: a session, its token and, when the form names one, a student of the
  // teacher's school. On a refusal `refusal` holds what to send.
  struct TeacherForm {
    Pages::Frame frame;
    std::optional<Session> session;
    std::optional<Student> student;
    std::optional<WebAnswer> refusal;
  };
  TeacherForm CheckTeacherForm(const WebRequest& request, bool needStudent);
  bool TokenMatches(const WebRequest& request, const Session& session) const;
  Pages::Frame FrameFor(const WebRequest& request, const std::string& side) const;

  WebAnswer SignIn(const WebRequest& request, bool teacher);
  WebAnswer SignOut(const WebRequest& request);
  WebAnswer Language(const WebRequest& request);
  WebAnswer Forgotten(const WebRequest& request);
  WebAnswer OwnPassword(const WebRequest& request, bool teacher);

  WebAnswer Teacher(const WebRequest& request, const std::string& message = {}, bool success = false);
  WebAnswer StudentDetail(const WebRequest& request, const std::string& studentId,
                          const std::string& message = {}, bool success = false);
  WebAnswer SetReinforcement(const WebRequest& request);
  WebAnswer AddStudents(const WebRequest& request);
  WebAnswer RenameStudent(const WebRequest& request);
  WebAnswer RemoveStudent(const WebRequest& request);
  WebAnswer Cards(const WebRequest& request);
  WebAnswer Csv(const WebRequest& request);

  WebAnswer Family(const WebRequest& request, const std::string& message = {}, bool success = false);
  WebAnswer Export(const WebRequest& request);
  // The family's password asked again before a deletion: none when it is right, else the page to show.
  std::optional<WebAnswer> ConfirmPassword(const WebRequest& request, const Session& session,
                                           const Pages::Frame& frame, const char* refusedNote);
  WebAnswer DeletePlayer(const WebRequest& request);
  WebAnswer DeleteAccount(const WebRequest& request);

  Pages::StudentSummary Summarise(const Student& student, Pages::Lang lang,
                                  std::vector<Pages::UnitProgress>* units);
  std::string SessionCookie(const std::string& value, std::int64_t maxAge) const;
  std::int64_t Now() const;

  Store& store_;
  Api& api_;
  std::chrono::seconds sessionLifetime_;
  std::function<std::int64_t()> unixNow_;
  RateLimiter emailFailures_;
  RateLimiter addressFailures_;
  RateLimiter confirmFailures_;  // the password asked again before a change or a deletion
};

}  // namespace tavol_backend
