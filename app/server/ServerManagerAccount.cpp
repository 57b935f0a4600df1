// The account calls of ServerManager: student and parent login, registration, log-out, forgotten password.
#include "app/protocol/JsonShapes.h"
#include "app/server/ServerManager.h"
#include "engine/core/Log.h"

namespace Tavol_Server {

namespace {
// Goes into the error record of both logins and of registration when an answer can't be parsed;
// log-out and forgotten password use the other text. Code that needs to recognise an unreadable
// answer should test for PARSING_ERROR rather than compare these strings.
constexpr const char* kParseError = "ERROR PARSEO";
constexpr const char* kParseErrorPlain = "Error de parseo";
using engine::Log;
}  // namespace

// A login counts as successful when the answer holds a studentId, not by its CODE. The handler
// tries the student shape first and falls back to the generic shape only to find out why there was
// no id.
engine::TaskHandle ServerManager::LoginStudent(
    std::string studentCode, std::string deviceId,
    std::function<void(const ServerResponseLoginStudent&)> onLoginStudent) {
  // The values are passed without field names, so their order, student code, project, device, is
  // all that tells them apart.
  const std::string url = BuildGetUrl(urlAPILoginStudent, {studentCode, projectId, deviceId});
  return StartGetCall(url, [onLoginStudent = std::move(onLoginStudent)](const ServerResponseDataRAW& raw) {
    // Tested before any parsing, so raw.data isn't read after a failed transfer; the transport's
    // own error record is handed on unchanged.
    if (raw.HasErrors()) {
      onLoginStudent(
          ServerResponseLoginStudent(ServerResponseStatus::NETWORK_ERROR, "", 0, "", raw.errorData));
      return;
    }
    try {
      const auto login = ParseJson<JsonLoginStudent>(raw.data);
      if (login.studentId) {
        // A missing lastUpdate becomes an empty string, so the login still succeeds without a
        // date.
        onLoginStudent(ServerResponseLoginStudent(ServerResponseStatus::SUCCESS, *login.studentId,
                                                  login.points, login.lastUpdate.value_or(""), std::nullopt));
        return;
      }
      // The same text is read a second time, now for its code and message. With CODE 5 and no
      // MESSAGE the caller gets RESPONSE_ERROR with ServerErrorData(5, ""). A parse failure here
      // ends in the same catch as one in the first reading.
      const auto generic = ParseJson<JsonGenericResponse>(raw.data);
      onLoginStudent(ServerResponseLoginStudent(ServerResponseStatus::RESPONSE_ERROR, "", 0, "",
                                                ServerErrorData(generic.CODE, generic.MESSAGE.value_or(""))));
    } catch (const JsonParseError& e) {
      Log::Error(std::string("[ServerManager] ERROR al parsear el json de alumno conectado al cole: ") +
                 e.what());
      onLoginStudent(ServerResponseLoginStudent(ServerResponseStatus::PARSING_ERROR, "", 0, "",
                                                ServerErrorData(-1, kParseError)));
    }
  });
}

// Parent login is judged by CODE, where 1 is success, and brings back the account together with
// its list of students.
engine::TaskHandle ServerManager::LoginParent(
    std::string email, std::string password, std::string deviceId,
    std::function<void(const ServerResponseLoginParent&)> onUserLoggedIn) {
  // The keys are the names sent to the server, so they must keep their spelling, proyectId
  // included.
  engine::HttpFormFields form = {{"email", std::move(email)},
                                 {"password", std::move(password)},
                                 {"proyectId", projectId},
                                 {"deviceId", deviceId}};
  return StartFormCall(
      BuildPostUrl(urlAPILoginParent), std::move(form),
      [onUserLoggedIn = std::move(onUserLoggedIn)](const ServerResponseDataRAW& raw) {
        if (raw.HasErrors()) {
          Log::Warning("[ServerManager] ATENCION: Error de conectividad en la respuesta del LoginParent.");
          onUserLoggedIn(ServerResponseLoginParent(ServerResponseStatus::NETWORK_ERROR, -1, "", "", "", "",
                                                   std::nullopt, raw.errorData));
          return;
        }
        // Declared outside the try so that the rest of the handler can use it. The try then covers
        // the parsing alone, not the callbacks that follow.
        JsonLoginParent login;
        try {
          login = ParseJson<JsonLoginParent>(raw.data);
        } catch (const JsonParseError&) {
          Log::Warning("[ServerManager] ATENCION: No se ha podido parsear la respuesta del Login.");
          onUserLoggedIn(ServerResponseLoginParent(ServerResponseStatus::PARSING_ERROR, -1, "", "", "", "",
                                                   std::nullopt, ServerErrorData(-1, kParseError)));
          return;
        }
        // The server's code travels in the response itself, while the error record gets a fixed
        // -1. CODE 3 with MESSAGE "x" gives server code 3 and ServerErrorData(-1, "x"), whereas
        // LoginStudent puts the code in the record.
        if (login.CODE != 1) {
          onUserLoggedIn(ServerResponseLoginParent(ServerResponseStatus::RESPONSE_ERROR, login.CODE, "", "",
                                                   "", "", std::nullopt,
                                                   ServerErrorData(-1, login.MESSAGE.value_or(""))));
          return;
        }
        // This loop only logs: it writes one line per student, whether or not a date came, and
        // leaves the list as it was.
        for (const auto& student : login.STUDENTS) {
          Log::Warning("Deberia recibir del server la fecha del lastUpdate. Fecha lastUpdate del json: " +
                       student.lastUpdate.value_or(""));
        }
        // An answer with CODE 1 but no USER is still a success. The default user stands in, and
        // its unset fields become empty strings below, so a caller that needs an id or token has
        // to check for an empty one.
        const RegisterUser user = login.USER.value_or(RegisterUser{});
        onUserLoggedIn(ServerResponseLoginParent(
            ServerResponseStatus::SUCCESS, 1, user.userId.value_or(""), user.token.value_or(""),
            user.email.value_or(""), user.lastStudentId.value_or(""), login.STUDENTS, std::nullopt));
      });
}

// Follows the same steps as LoginParent, with an extra check on the students' ids before the
// answer is accepted. No device id is sent.
engine::TaskHandle ServerManager::Register(
    std::string email, std::string password,
    std::function<void(const ServerResponseRegister&)> onUserRegistered) {
  engine::HttpFormFields form = {
      {"email", std::move(email)}, {"password", std::move(password)}, {"proyectId", projectId}};
  return StartFormCall(
      BuildPostUrl(urlAPIRegister), std::move(form),
      [onUserRegistered = std::move(onUserRegistered)](const ServerResponseDataRAW& raw) {
        // Fills in blank user data and empty lists for the three failing outcomes. It captures by
        // reference, which holds because it is called only while this handler is running.
        const auto failure = [&](ServerResponseStatus outcome, int serverCode, ServerErrorData error) {
          onUserRegistered(ServerResponseRegister(outcome, serverCode, "", "", "", {}, {}, std::move(error)));
        };
        if (raw.HasErrors()) {
          Log::Warning("[ServerManager] ATENCION: Error de conectividad en la respuesta del Register.");
          // The dereference relies on HasErrors() being true only when errorData is set. It is
          // needed because the helper takes a plain record, not an optional one.
          failure(ServerResponseStatus::NETWORK_ERROR, -1, *raw.errorData);
          return;
        }
        JsonRegister answer;
        // One flag for two causes, unreadable JSON and unusable student ids, so both end in the
        // same PARSING_ERROR. Two students with id "7" under CODE 1 clear it. With another CODE
        // the ids aren't looked at, and the server's refusal keeps its own code and message.
        bool parsed = true;
        try {
          answer = ParseJson<JsonRegister>(raw.data);
          // A player without an id, or an id given twice, makes the players unusable: unreadable answer.
          if (answer.CODE == 1 && !ServerResponseRegister::PlayersHaveDistinctIds(answer.STUDENTS))
            parsed = false;
        } catch (const JsonParseError&) {
          parsed = false;
        }
        if (!parsed) {
          failure(ServerResponseStatus::PARSING_ERROR, -1, ServerErrorData(-1, kParseError));
          Log::Warning("[ServerManager] ATENCION: No se ha podido parsear la respuesta del Register.");
          return;
        }
        // Reached only with a readable answer. As in LoginParent, the real code goes in the
        // response and -1 in the error record.
        if (answer.CODE != 1) {
          failure(ServerResponseStatus::RESPONSE_ERROR, answer.CODE,
                  ServerErrorData(-1, answer.MESSAGE.value_or("")));
          return;
        }
        // A missing USER gives empty id, token and email, not a failure.
        const RegisterUser user = answer.USER.value_or(RegisterUser{});
        onUserRegistered(ServerResponseRegister(ServerResponseStatus::SUCCESS, 1, user.userId.value_or(""),
                                                user.token.value_or(""), user.email.value_or(""),
                                                answer.STUDENTS, answer.COSTUMES, std::nullopt));
      });
}

namespace {
// Judging shared by log-out and forgotten password: "CODE" 1 is success.
void JudgeGeneric(const ServerResponseDataRAW& raw, const char* networkWarning, const char* parseWarning,
                  const std::function<void(const ServerResponse&)>& callback) {
  // The order matters: transport first, then parsing, then CODE. Each branch calls the callback
  // once and then leaves or ends the function, so the caller gets a single outcome.
  if (raw.HasErrors()) {
    Log::Warning(networkWarning);
    callback(ServerResponse(ServerResponseStatus::NETWORK_ERROR, raw.errorData));
    return;
  }
  JsonGenericResponse answer;
  try {
    answer = ParseJson<JsonGenericResponse>(raw.data);
  } catch (const JsonParseError&) {
    Log::Warning(parseWarning);
    callback(ServerResponse(ServerResponseStatus::PARSING_ERROR, ServerErrorData(-1, kParseErrorPlain)));
    return;
  }
  // Any CODE other than 1, 0 included, is a refusal. Here the error record carries the server's
  // code: CODE 4 without a MESSAGE gives ServerErrorData(4, "").
  if (answer.CODE == 1) {
    callback(ServerResponse(ServerResponseStatus::SUCCESS, std::nullopt));
  } else {
    callback(ServerResponse(ServerResponseStatus::RESPONSE_ERROR,
                            ServerErrorData(answer.CODE, answer.MESSAGE.value_or(""))));
  }
}
}  // namespace

// Returns as soon as the call is started; the outcome arrives through JudgeGeneric, which needs
// only the two warning texts to tell this call from ForgetPassword.
engine::TaskHandle ServerManager::LogOut(std::string userId, std::string deviceId,
                                         std::function<void(const ServerResponse&)> onUserLogOut) {
  // The user id is sent under the key studentId, the same key the student uploads use.
  engine::HttpFormFields form = {
      {"studentId", std::move(userId)}, {"proyectId", projectId}, {"deviceId", std::move(deviceId)}};
  return StartFormCall(
      BuildPostUrl(urlAPILogout), std::move(form),
      [onUserLogOut = std::move(onUserLogOut)](const ServerResponseDataRAW& raw) {
        JudgeGeneric(raw, "[ServerManager] ATENCION: Error de conectividad en la respuesta del logOut.",
                     "[ServerManager] ATENCION: No se ha podido parsear la respuesta del Logout.",
                     onUserLogOut);
      });
}

engine::TaskHandle ServerManager::ForgetPassword(
    std::string email, std::function<void(const ServerResponse&)> onForgetPassword) {
  // Only the email is sent; unlike the other forms in this group, this one has no project field.
  engine::HttpFormFields form = {{"email", std::move(email)}};
  return StartFormCall(
      BuildPostUrl(urlAPIForgetPassword), std::move(form),
      [onForgetPassword = std::move(onForgetPassword)](const ServerResponseDataRAW& raw) {
        JudgeGeneric(raw,
                     "[ServerManager] ATENCION: Error de conectividad en la respuesta del ForgetPassword.",
                     "[ServerManager] ATENCION: No se ha podido parsear la respuesta del ForgetPassword.",
                     onForgetPassword);
      });
}

}  // namespace Tavol_Server
