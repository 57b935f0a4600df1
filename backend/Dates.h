#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavol_backend {

// The one date form the game sends and reads: "MM/dd/yyyy HH:mm:ss" (the device's local time, stored as
// the game sent it). Dates are compared as whole seconds since 01/01/0001 00:00:00, the game's "never".
namespace Dates {
inline constexpr const char* kNever = "01/01/0001 00:00:00";
// Seconds since 01/01/0001 00:00:00, or none when the text is not exactly in the form (or out of range).
std::optional<std::int64_t> Parse(std::string_view text);
std::string Format(std::int64_t seconds);
// The server's own clock in the same form (UTC), for records the server writes itself.
std::string Now();
// Seconds since the Unix epoch, for expiry times.
std::int64_t UnixNow();
// A Unix time as seconds since 01/01/0001 00:00:00 (UTC), to compare with the game's dates.
std::int64_t FromUnix(std::int64_t unixSeconds);
}  // namespace Dates

}  // namespace tavol_backend
