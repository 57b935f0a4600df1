#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Tavol_Server {

enum class ServerResponseStatus { SUCCESS = 0, NETWORK_ERROR = 1, RESPONSE_ERROR = 2, PARSING_ERROR = 3 };

const char* ServerResponseStatusName(ServerResponseStatus status);

// What went wrong in a server call: the server's code (or -1) and a message.
struct ServerErrorData {
  ServerErrorData(std::int32_t codeValue, std::string messageValue)
      : code(codeValue), message(std::move(messageValue)) {}
  std::int32_t code = -1;
  std::string message;
};

// The outcome of one HTTP exchange: the body on success, the error record otherwise.
struct ServerResponseDataRAW {
  ServerResponseDataRAW(std::string dataValue, std::optional<ServerErrorData> errorDataValue)
      : data(std::move(dataValue)), errorData(std::move(errorDataValue)) {}
  bool HasErrors() const { return errorData.has_value(); }

  std::string data;
  std::optional<ServerErrorData> errorData;
};

// Base of every typed answer of a server call.
class ServerResponse {
 public:
  ServerResponse(ServerResponseStatus status, std::optional<ServerErrorData> errorDataValue)
      : status_(status), errorData(std::move(errorDataValue)) {}
  virtual ~ServerResponse() = default;
  ServerResponse(const ServerResponse&) = default;
  ServerResponse& operator=(const ServerResponse&) = default;
  ServerResponse(ServerResponse&&) = default;
  ServerResponse& operator=(ServerResponse&&) = default;

  ServerResponseStatus Status() const { return status_; }
  // True exactly when the status is not SUCCESS, whatever errorData holds.
  bool HasErrors() const { return status_ != ServerResponseStatus::SUCCESS; }
  const std::optional<ServerErrorData>& GetErrorData() const { return errorData; }
  // errorData's message, or empty when there is no record.
  std::string ErrorMessage() const { return errorData ? errorData->message : std::string(); }

 private:
  ServerResponseStatus status_;

 public:
  std::optional<ServerErrorData> errorData;
  // A successful upload that the server received but did not apply, because it already held a newer
  // value: the change has not reached the server, so its mark must stay.
  bool superseded = false;
};

}  // namespace Tavol_Server
