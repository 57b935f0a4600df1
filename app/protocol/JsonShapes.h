#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The JSON shapes of the server's answers. Field names are the JSON keys, spelled exactly as the server
// sends them. Reading rules, for every shape: keys match case included; keys a shape does not name are
// ignored; a missing (or null) number reads as 0, a missing text as absent (not the same as empty), a
// missing array as empty and a missing object as absent. A body that is empty, not JSON, or whose top level
// is not an object cannot be parsed, and neither can a value of the wrong type.
namespace Tavol_Server {

class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace JsonRead {
// The body as a JSON object; throws JsonParseError.
nlohmann::json ParseObject(std::string_view text);
std::int32_t Int(const nlohmann::json& object, const char* key);
// As Int, for counts that the caller range-checks: a number outside 32 bits is not read as missing (0) but
// kept whole, and one beyond 64 bits (a huge integer, a decimal text, an integral float) as the nearest
// 64-bit limit, so that it fails the caller's check instead of passing as 0.
std::int64_t Wide(const nlohmann::json& object, const char* key);
// A text longer than the key's limit (TextLimitFor) reads as missing, with an error line.
std::optional<std::string> Text(const nlohmann::json& object, const char* key);
// The most bytes a text of that key may have: the token and messages more, every other text (names,
// ids, dates, e-mails) TextLimits::kShortText.
std::size_t TextLimitFor(std::string_view key);
// The elements of an array of objects (empty when missing).
std::vector<nlohmann::json> Objects(const nlohmann::json& object, const char* key);
std::optional<nlohmann::json> Object(const nlohmann::json& object, const char* key);
}  // namespace JsonRead

// Parses a whole body into a shape; throws JsonParseError with the parser's message.
template <class Shape>
Shape ParseJson(std::string_view text) {
  return Shape::FromJson(JsonRead::ParseObject(text));
}

// Answer of the status probe.
struct StatusCodeInfo {
  std::int32_t CODE = 0;
  static StatusCodeInfo FromJson(const nlohmann::json& j);
};

// Plain answers and error answers.
struct JsonGenericResponse {
  std::optional<std::string> MESSAGE;
  std::int32_t CODE = 0;
  // 0 when the server kept the change without applying it (it held newer data); absent from older servers.
  std::optional<std::int32_t> APPLIED;
  static JsonGenericResponse FromJson(const nlohmann::json& j);
};

struct JsonLoginStudent {
  std::optional<std::string> studentId;
  std::int32_t points = 0;
  std::optional<std::string> lastUpdate;
  static JsonLoginStudent FromJson(const nlohmann::json& j);
};

struct RegisterUser {
  std::optional<std::string> userId;
  std::optional<std::string> email;
  std::optional<std::string> token;
  std::optional<std::string> lastStudentId;
  static RegisterUser FromJson(const nlohmann::json& j);
};

struct RegisterStudent {
  std::optional<std::string> studentId;
  std::optional<std::string> name;
  std::optional<std::string> surname;
  std::int32_t zurdo = 0;
  std::optional<std::string> lastUpdate;
  static RegisterStudent FromJson(const nlohmann::json& j);
};

// The costume items a player wears, one id per avatar part; an empty text means nothing on that part.
struct RegisterCostumes {
  std::optional<std::string> idUser;
  std::optional<std::string> cara;
  std::optional<std::string> cuerpo;
  std::optional<std::string> pelo;
  std::optional<std::string> traje;
  std::optional<std::string> gorro;
  std::optional<std::string> gafas;
  std::optional<std::string> barba;
  std::optional<std::string> accesorio;
  static RegisterCostumes FromJson(const nlohmann::json& j);
};

struct JsonLoginParent {
  std::optional<std::string> MESSAGE;
  std::int32_t CODE = 0;
  std::optional<RegisterUser> USER;
  std::vector<RegisterStudent> STUDENTS;
  static JsonLoginParent FromJson(const nlohmann::json& j);
};

struct JsonRegister {
  std::optional<std::string> MESSAGE;
  std::int32_t CODE = 0;
  std::optional<RegisterUser> USER;
  std::vector<RegisterStudent> STUDENTS;
  std::vector<RegisterCostumes> COSTUMES;
  static JsonRegister FromJson(const nlohmann::json& j);
};

struct JsonUserData {
  std::optional<std::string> studentId;
  std::int64_t points = 0;
  std::optional<std::string> lastUpdate;
  std::optional<std::string> name;
  std::optional<std::string> surname;
  std::int32_t zurdo = 0;
  std::optional<std::string> resetDate;  // the date of the player's last reset, when the server says
  static JsonUserData FromJson(const nlohmann::json& j);
};

struct JsonProgress {
  std::optional<std::string> slotId;
  std::int64_t course = 0;
  std::int64_t stars = 0;
  std::int64_t comodines = 0;
  std::int64_t areaId = 0;
  std::optional<std::string> lastUpdate;  // the date of the change the server holds, when it says
  static JsonProgress FromJson(const nlohmann::json& j);
};

struct JsonCostumesAvailables {
  std::optional<std::string> idUser;
  std::optional<std::string> idCostumeItem;
  std::optional<std::string> dateWhenAvaliable;
  std::int32_t categorie = 0;
  std::int32_t equippedByDefault = 0;
  static JsonCostumesAvailables FromJson(const nlohmann::json& j);
};

struct JsonAllUserData {
  std::optional<JsonUserData> userData;
  std::vector<JsonProgress> progres;
  std::optional<RegisterCostumes> CostumesEquipedByUser;
  std::vector<JsonCostumesAvailables> CostumesAvailablesByUser;
  // 1 from a server whose progress rows carry the date of the change it holds ("lastUpdate").
  std::int32_t progresDated = 0;
  static JsonAllUserData FromJson(const nlohmann::json& j);
};

struct JsonLastUpdateDate {
  std::optional<std::string> LastUpdate;
  std::int32_t CODE = 0;
  static JsonLastUpdateDate FromJson(const nlohmann::json& j);
};

struct JsonRefuerzoInfo {
  std::optional<std::string> slotId;
  std::int32_t course = 0;
  static JsonRefuerzoInfo FromJson(const nlohmann::json& j);
};

struct JsonRefuerzos {
  std::vector<JsonRefuerzoInfo> REFUERZOS;
  std::int32_t CODE = 0;
  static JsonRefuerzos FromJson(const nlohmann::json& j);
};

}  // namespace Tavol_Server
