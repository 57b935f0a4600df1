// The date readers of stored and received dates, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/Utils.h"
#include "app/protocol/CultureDates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using Tavol_Utils::Utils;
  if (const auto date = Utils::TryGetDateFromString(text)) {
    // What reads must write back to the same date.
    if (Utils::GetDateFromString(Utils::GetDateAsString(*date)) != *date) __builtin_trap();
  }
  (void)Utils::GetDateFromString(text);
  (void)Tavol_Server::CultureDates::TryParseGeneral(text);
  (void)Tavol_Server::CultureDates::ReadStoredOrGeneral(text);
  return 0;
}
