#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavol_backend {

// An "application/x-www-form-urlencoded" body, read strictly: every "%" must start two hexadecimal
// digits, every name and value must be valid UTF-8, and a name may appear once.
struct Form {
  std::map<std::string, std::string> fields;
  // None with `error` set when the body is not a well-formed form.
  static std::optional<Form> Parse(std::string_view body, std::string& error);
};

// Percent-decoding of one URL path segment ("+" stays "+"); none when malformed or not UTF-8.
std::optional<std::string> DecodeSegment(std::string_view segment);
bool IsValidUtf8(std::string_view text);
// Length in 16-bit text units, the way the game counts characters.
std::size_t Utf16Length(std::string_view utf8);
std::string UrlEncode(std::string_view text);
std::string HtmlEscape(std::string_view text);

}  // namespace tavol_backend
