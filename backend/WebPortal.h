#pragma once

#include <map>
#include <optional>
#include <string>

#include "backend/RateLimiter.h"
#include "backend/Store.h"

namespace tavol_backend {

struct WebRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> form;  // the posted form, already parsed
  std::string sessionSecret;                // the session cookie's value, or empty
  std::string clientAddress;
};

struct WebAnswer {
  int status = 200;
  std::string html;
  std::string location;   // a redirect after a post (303)
  std::string setCookie;  // a Set-Cookie header value, or empty
  std::string note;       // for the log line
};

// The signed-in pages: the teacher's (the school's students, their codes and reinforcement slots) and the
// family's (each player's progress). A session is a random secret in an HttpOnly, SameSite=Strict cookie,
// stored as a digest like the game's tokens.
class WebPortal {
 public:
  static constexpr const char* kCookie = "tavol_sesion";
  explicit WebPortal(Store& store);

  // None when the path is not one of the portal's.
  std::optional<WebAnswer> Handle(const WebRequest& request);
  // Whether a request to a page under /web/ hashes or verifies a password: signing in, and the password
  // change and reset forms.
  static bool UsesPasswordHash(const std::string& method, const std::string& path);

 private:
  WebAnswer Teacher(const WebRequest& request);
  WebAnswer Family(const WebRequest& request);
  WebAnswer SignIn(const WebRequest& request, bool teacher);
  WebAnswer SetReinforcement(const WebRequest& request);
  WebAnswer SignOut(const WebRequest& request);
  std::optional<std::string> SessionSubject(const WebRequest& request);

  Store& store_;
  RateLimiter failures_;
};

}  // namespace tavol_backend
