#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "backend/Catalogue.h"
#include "backend/Mailer.h"
#include "backend/RateLimiter.h"
#include "backend/Store.h"

namespace tavol_backend {

// The answer codes of the game's protocol. 1 is success; the game tells -7, -9 and -10 apart.
namespace Codes {
inline constexpr int kOk = 1;
inline constexpr int kSuperseded = 2;  // accepted, but the server already holds newer data
inline constexpr int kBadRequest = -1;
inline constexpr int kUnknownStudent = -2;
inline constexpr int kUnknownProject = -3;
inline constexpr int kOtherProject = -4;
inline constexpr int kInvalidLink = -5;
inline constexpr int kUnknownAccount = -6;
inline constexpr int kEmailInUse = -7;
inline constexpr int kRegistrationRule = -8;
inline constexpr int kUnknownEmail = -9;
inline constexpr int kWrongPassword = -10;
inline constexpr int kTooManyAttempts = -11;
inline constexpr int kServerError = -12;
}  // namespace Codes

struct ApiRequest {
  std::string method;   // "GET" or "POST"
  std::string path;     // decoded, without the leading "/", e.g. "fenda/getAllData/ID/PROJECT"
  std::string rawPath;  // as received, still percent-encoded (path parameters are split on it)
  std::string contentType;
  std::string body;
  std::string clientAddress;
};

struct ApiAnswer {
  int status = 200;
  nlohmann::json body;
  // A short note for the request's log line; never a password, a token or a mail's text.
  std::string note;
  int Code() const { return body.is_object() ? body.value("CODE", 0) : 0; }
};

struct ApiSettings {
  std::string publicUrl = "http://127.0.0.1:8080/";  // ends with "/"
  std::chrono::seconds resetLinkLifetime{3600};
  int passwordMinLength = 8;
  // Guessing is limited only where it is possible, each kind on its own counter, so failures of one kind
  // never refuse another call from the same address (a whole school is often behind one address).
  // Wrong passwords per e-mail within the window (the game's login, the web sign-in, the password page).
  int failuresPerEmail = 10;
  // Per client address within the window, each on its own counter: wrong passwords or unknown e-mails,
  // wrong student codes, unknown student ids. A known student id is never refused.
  int failuresPerAddress = 200;
  std::chrono::seconds failureWindow{900};
  // Forgotten-password mails per e-mail within failureWindow.
  int mailsPerEmail = 3;
  // Per client address within addressWindow: registrations, and forgotten-password requests.
  int registrationsPerAddress = 20;
  int mailsPerAddress = 20;
  std::chrono::seconds addressWindow{3600};
  // How long a session lasts after it was opened: the game's token, the web pages' cookie.
  std::chrono::seconds appTokenLifetime{std::chrono::hours(24 * 365)};
  std::chrono::seconds webSessionLifetime{std::chrono::hours(12)};
  RateLimiter::Clock clock;               // tests replace it
  std::function<std::int64_t()> unixNow;  // link and session expiry; tests replace it
};

// The game's REST calls, independent of the HTTP library: a request in, the JSON answer out.
class Api {
 public:
  Api(Store& store, const Catalogue& catalogue, Mailer& mailer, ApiSettings settings);

  // Whether the path is one of the API's (the status probe is the empty path).
  static bool Handles(const std::string& path);
  // Whether the call hashes or verifies a password (`apiPath` as in Handles).
  static bool UsesPasswordHash(const std::string& method, const std::string& apiPath);
  ApiAnswer Handle(const ApiRequest& request);

  // Web page actions. Empty on success, else the message to show.
  std::string ChangePassword(const std::string& email, const std::string& current, const std::string& next,
                             const std::string& clientAddress);
  std::string ResetPassword(const std::string& linkSecret, const std::string& next);
  bool ResetLinkUsable(const std::string& linkSecret);
  // The forgotten-password mail of the web page, to every account and teacher with this e-mail (none when it
  // has none). Empty when done or nobody has it, "limite" when over the mail limit, "correo" when the mail
  // could not be sent.
  std::string SendResetMail(const std::string& email, const std::string& clientAddress);
  // Whether a token the game was given still opens its session (it exists and is not older than
  // appTokenLifetime).
  bool SessionValid(const std::string& token);
  // The registration rule on a new password; empty when it holds.
  std::string PasswordRule(const std::string& password) const;

  const ApiSettings& settings() const { return settings_; }
  const Catalogue& catalogue() const { return catalogue_; }
  Mailer& mailer() { return mailer_; }
  // Set before serving (the port may be known only after binding).
  void SetPublicUrl(std::string url) { settings_.publicUrl = std::move(url); }

 private:
  class Fields;
  std::int64_t Now() const;
  // A teacher's one-time password link: "p.ID.EXPIRES.MAC", the MAC keyed by the teacher's current password
  // hash, so that the link stops working once the password changes. The teacher when the link holds.
  std::string TeacherResetSecret(const Teacher& teacher, std::int64_t expires) const;
  std::optional<Teacher> TeacherOfResetSecret(const std::string& secret);
  ApiAnswer Probe();
  ApiAnswer LoginStudent(const std::vector<std::string>& params, const ApiRequest& request);
  ApiAnswer LoginParent(Fields& f, const ApiRequest& request);
  ApiAnswer Register(Fields& f, const ApiRequest& request);
  ApiAnswer LogOut(Fields& f);
  std::string NewSession(const std::string& subject, const std::string& deviceId);
  ApiAnswer NewPassword(Fields& f, const ApiRequest& request);
  ApiAnswer Upload(const std::string& kind, Fields& f, const ApiRequest& request);
  ApiAnswer AllData(const std::vector<std::string>& params, const ApiRequest& request);
  ApiAnswer LastUpdate(const std::vector<std::string>& params, const ApiRequest& request);
  ApiAnswer Refuerzos(const std::vector<std::string>& params, const ApiRequest& request);

  // The student a call names, checked against the call's project; or the refusal to send.
  struct Resolved {
    std::optional<Student> student;
    ApiAnswer refusal;
  };
  Resolved ResolveStudent(const std::string& idOrCode, const std::string& project, const ApiRequest& request,
                          bool acceptCode);
  std::optional<ApiAnswer> CheckProject(const std::string& project);

  Store& store_;
  const Catalogue& catalogue_;
  Mailer& mailer_;
  ApiSettings settings_;
  RateLimiter emailFailures_;    // wrong passwords per e-mail
  RateLimiter passwordAddress_;  // wrong passwords and unknown e-mails per address
  RateLimiter codeFailures_;     // wrong student codes per address
  RateLimiter unknownIds_;       // unknown student ids per address
  RateLimiter mails_;            // reset mails per e-mail
  RateLimiter mailAddress_;      // forgotten-password requests per address
  RateLimiter registrations_;    // registrations per address
  // Projects seen to exist: a project is never removed, so a call for one of them does not ask the store.
  std::shared_mutex knownProjectsMutex_;
  std::unordered_set<std::string> knownProjects_;  // guarded by knownProjectsMutex_
};

ApiAnswer Failure(int code, const std::string& message, int status = 200);

}  // namespace tavol_backend
