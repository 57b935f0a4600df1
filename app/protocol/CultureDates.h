#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/Utils.h"

namespace Tavol_Server {

// The device's general (culture-dependent) date and time text, for the one culture this application runs
// in: a Spanish device ("es-ES"). General form "dd/MM/yyyy H:mm:ss", e.g. "07/03/2024 9:05:03".
// Used for log lines that show a date the way the device would, and as a fallback reader.
class CultureDates {
 public:
  static std::string FormatGeneral(Tavol_Utils::DateTime date);
  // Reads "d/M/yyyy", "d/M/yyyy H:mm" or "d/M/yyyy H:mm:ss" (leading zeros optional); none otherwise.
  static std::optional<Tavol_Utils::DateTime> TryParseGeneral(std::string_view text);
  // A stored date text: the fixed stored form first, then the device's general form; the minimum date
  // when neither reads it.
  static Tavol_Utils::DateTime ReadStoredOrGeneral(std::string_view text);
};

}  // namespace Tavol_Server
