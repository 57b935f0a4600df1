/*
 * Turns the server's JSON bodies into typed shapes. ParseObject accepts a body only if it is a
 * JSON object; a shape's FromJson then reads its fields by key through the JsonRead helpers, which
 * give 0, nothing or an empty list for a value they can't read. Nested shapes go through
 * ReadOptional and ReadList, which call the inner shape's own FromJson. The shapes are filled by
 * position, so the values in a braced list must stay in the order in which the header declares the
 * fields.
 */
#include "app/protocol/JsonShapes.h"

#include <cmath>
#include <limits>

#include "app/core/TextLimits.h"

namespace Tavol_Server {

namespace JsonRead {

namespace {
// A missing key and a JSON null both give nullptr, so the readers below treat them alike. The
// pointer leads into `object` and holds only while that object lives unchanged.
const nlohmann::json* Find(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A decimal integer text within the 32-bit range ("12", "-3"), as some servers send numbers.
std::optional<std::int32_t> IntFromText(const std::string& text) {
  // Eleven characters are enough for the longest 32-bit text, "-2147483648", and keep the 64-bit
  // sum small (at most 99999999999) until the range check.
  if (text.empty() || text.size() > 11) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    // Only plain digits may follow the sign: "+5", " 5" and "1.0" are unreadable, while "007"
    // reads as 7.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}
// A decimal integer text of any length ("12", "-3", "99999999999999999999"): its number, or the nearest
// 64-bit limit beyond them.
std::optional<std::int64_t> WideFromText(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  // An empty text and a lone "-" have no digits to read; the length cap bounds the work spent on
  // one field.
  if (first == text.size() || text.size() > 4096) return std::nullopt;
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool beyond = false;
  for (std::size_t i = first; i < text.size(); ++i) {
    // Digits are still checked once the limit is passed, so a long number with a stray letter at
    // its end is unreadable, not a limit value.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (!beyond) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
      beyond = magnitude > kLimit;
    }
  }
  // "-9223372036854775808" also ends here: its magnitude is one above kLimit, and the negative
  // limit returned is exactly its value.
  if (beyond)
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}
}  // namespace

// A value of another type is read when it can be read without doubt (a boolean as 0 or 1, a decimal
// text as its number, an integral number as its decimal text); otherwise only that field is missing.

nlohmann::json ParseObject(std::string_view text) {
  if (text.empty()) throw JsonParseError("empty body");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // The library's exceptions become JsonParseError with their message kept, so callers have a
    // single type to catch.
    throw JsonParseError(e.what());
  }
  // Bodies such as [] or null are valid JSON but have no keys, and would otherwise read as a shape
  // full of defaults.
  if (!parsed.is_object()) throw JsonParseError("the body is not a JSON object");
  return parsed;
}

// Gives 0 for a missing, unreadable or out-of-range value, so the caller can't tell these from a
// real 0. For example true gives 1, "12" gives 12, 3.0 gives 3, and both 3.5 and 3000000000 give
// 0.
std::int32_t Int(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return 0;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_string()) return IntFromText(value->get<std::string>()).value_or(0);
  // Must come before the signed test, because the library's is_number_integer is also true for
  // unsigned values.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(kMax) ? 0 : static_cast<std::int32_t>(v);
  }
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    return v < kMin || v > kMax ? 0 : static_cast<std::int32_t>(v);
  }
  if (value->is_number_float()) {
    const double v = value->get<double>();
    return !std::isfinite(v) || std::trunc(v) != v || v < kMin || v > kMax ? 0 : static_cast<std::int32_t>(v);
  }
  return 0;
}

// Differs from Int in what happens to large numbers: 3000000000 is returned as it is, and an
// unsigned value above the signed maximum becomes kMax. Values without an integral reading, such
// as 3.5 or "abc", still give 0.
std::int64_t Wide(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return 0;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_string()) return WideFromText(value->get<std::string>()).value_or(0);
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // The parser stores an integer too big for 64 bits as a float, so 20000000000000000000 arrives
  // here and becomes kMax.
  if (value->is_number_float()) {
    const double v = value->get<double>();
    if (!std::isfinite(v) || std::trunc(v) != v) return 0;
    // 2^63 is exactly representable; everything from it on (and below -2^63) is outside.
    if (v >= 9223372036854775808.0) return kMax;
    // -2^63 itself passes this test because it fits the type; with both limits handled, the cast
    // below is within range.
    if (v < -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(v);
  }
  return 0;
}

// The match is exact, case included. A new key whose texts may be long needs its own line here, or
// Text drops them at the short limit.
std::size_t TextLimitFor(std::string_view key) {
  if (key == "token") return Tavol_Utils::TextLimits::kServerToken;
  if (key == "MESSAGE") return Tavol_Utils::TextLimits::kServerMessage;
  return Tavol_Utils::TextLimits::kShortText;
}

// An empty text comes back as present and empty, unlike a missing one. An id sent as the number 42
// reads as "42"; booleans, fractions, arrays and objects read as missing.
std::optional<std::string> Text(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    // Longer than any name, id, date or token the server gives: damaged or hostile, read as missing.
    if (!Tavol_Utils::FitsTextLimit("[ServerResponse]", key, text, TextLimitFor(key))) return std::nullopt;
    return text;
  }
  if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  return std::nullopt;
}

// Elements that aren't objects are skipped, so the result can be shorter than the array and
// positions need not match; the order is kept. The elements are copies, independent of `object`.
std::vector<nlohmann::json> Objects(const nlohmann::json& object, const char* key) {
  std::vector<nlohmann::json> elements;
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr || !value->is_array()) return elements;
  for (const auto& element : *value) {
    if (element.is_object()) elements.push_back(element);
  }
  return elements;
}

std::optional<nlohmann::json> Object(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return *value;
}

}  // namespace JsonRead

namespace {
// An element lacking some keys still yields an entry, with those fields at 0 or absent; it isn't
// dropped.
template <class Shape>
std::vector<Shape> ReadList(const nlohmann::json& j, const char* key) {
  std::vector<Shape> list;
  for (const auto& element : JsonRead::Objects(j, key)) list.push_back(Shape::FromJson(element));
  return list;
}

// Keeps a missing object distinct from one that is present but empty: {} gives a shape with
// default fields.
template <class Shape>
std::optional<Shape> ReadOptional(const nlohmann::json& j, const char* key) {
  auto object = JsonRead::Object(j, key);
  if (!object) return std::nullopt;
  return Shape::FromJson(*object);
}
}  // namespace

using JsonRead::Int;
using JsonRead::Text;
using JsonRead::Wide;

StatusCodeInfo StatusCodeInfo::FromJson(const nlohmann::json& j) { return {Int(j, "CODE")}; }

JsonGenericResponse JsonGenericResponse::FromJson(const nlohmann::json& j) {
  std::optional<std::int32_t> applied;
  // Absence is tested first because Int would turn it into 0, which here means that the change was
  // not applied. The test also guards the lookup, since operator[] on a const object requires the
  // key to exist.
  if (j.contains("APPLIED") && !j["APPLIED"].is_null()) applied = Int(j, "APPLIED");
  return {Text(j, "MESSAGE"), Int(j, "CODE"), applied};
}

JsonLoginStudent JsonLoginStudent::FromJson(const nlohmann::json& j) {
  return {Text(j, "studentId"), Int(j, "points"), Text(j, "lastUpdate")};
}

RegisterUser RegisterUser::FromJson(const nlohmann::json& j) {
  return {Text(j, "userId"), Text(j, "email"), Text(j, "token"), Text(j, "lastStudentId")};
}

RegisterStudent RegisterStudent::FromJson(const nlohmann::json& j) {
  return {Text(j, "studentId"), Text(j, "name"), Text(j, "surname"), Int(j, "zurdo"), Text(j, "lastUpdate")};
}

// All nine fields have the same type, so two swapped entries would compile and put an item on the
// wrong part.
RegisterCostumes RegisterCostumes::FromJson(const nlohmann::json& j) {
  return {Text(j, "idUser"), Text(j, "cara"),  Text(j, "cuerpo"), Text(j, "pelo"),     Text(j, "traje"),
          Text(j, "gorro"),  Text(j, "gafas"), Text(j, "barba"),  Text(j, "accesorio")};
}

JsonLoginParent JsonLoginParent::FromJson(const nlohmann::json& j) {
  return {Text(j, "MESSAGE"), Int(j, "CODE"), ReadOptional<RegisterUser>(j, "USER"),
          ReadList<RegisterStudent>(j, "STUDENTS")};
}

JsonRegister JsonRegister::FromJson(const nlohmann::json& j) {
  return {Text(j, "MESSAGE"), Int(j, "CODE"), ReadOptional<RegisterUser>(j, "USER"),
          ReadList<RegisterStudent>(j, "STUDENTS"), ReadList<RegisterCostumes>(j, "COSTUMES")};
}

// points is read with Wide so that 3000000000 reaches the caller's range check instead of passing
// as 0; zurdo needs only Int.
JsonUserData JsonUserData::FromJson(const nlohmann::json& j) {
  return {Text(j, "studentId"), Wide(j, "points"), Text(j, "lastUpdate"), Text(j, "name"),
          Text(j, "surname"),   Int(j, "zurdo"),   Text(j, "resetDate")};
}

// The four counts use Wide for the same reason: a course of 5000000000 must not look like course
// 0.
JsonProgress JsonProgress::FromJson(const nlohmann::json& j) {
  return {Text(j, "slotId"),    Wide(j, "course"), Wide(j, "stars"),
          Wide(j, "comodines"), Wide(j, "areaId"), Text(j, "lastUpdate")};
}

JsonCostumesAvailables JsonCostumesAvailables::FromJson(const nlohmann::json& j) {
  return {Text(j, "idUser"), Text(j, "idCostumeItem"), Text(j, "dateWhenAvaliable"), Int(j, "categorie"),
          Int(j, "equippedByDefault")};
}

// A missing progresDated reads as 0, so a server that doesn't send it counts as one without dated
// progress rows.
JsonAllUserData JsonAllUserData::FromJson(const nlohmann::json& j) {
  return {ReadOptional<JsonUserData>(j, "userData"), ReadList<JsonProgress>(j, "progres"),
          ReadOptional<RegisterCostumes>(j, "CostumesEquipedByUser"),
          ReadList<JsonCostumesAvailables>(j, "CostumesAvailablesByUser"), Int(j, "progresDated")};
}

JsonLastUpdateDate JsonLastUpdateDate::FromJson(const nlohmann::json& j) {
  return {Text(j, "LastUpdate"), Int(j, "CODE")};
}

JsonRefuerzoInfo JsonRefuerzoInfo::FromJson(const nlohmann::json& j) {
  return {Text(j, "slotId"), Int(j, "course")};
}

JsonRefuerzos JsonRefuerzos::FromJson(const nlohmann::json& j) {
  return {ReadList<JsonRefuerzoInfo>(j, "REFUERZOS"), Int(j, "CODE")};
}

}  // namespace Tavol_Server
