/*
 * Builds one constant table from the text list and answers lookups in both directions by scanning
 * it from the top.
 */
#include "app/core/LocalizedTextsDefinitions.h"

#include <array>
#include <cstddef>

namespace Tavol_Language {
namespace {

#define TAVOL_LOCALIZED_TEXT_ENTRY(name, value) LocalizedTextEntry{#name, LocalizedTextsDefinitions::name},
// The array's size is deduced from the expansion, so a new line in the list needs no edit here.
constexpr std::array kEntries{TAVOL_LOCALIZED_TEXTS(TAVOL_LOCALIZED_TEXT_ENTRY)};
#undef TAVOL_LOCALIZED_TEXT_ENTRY

}  // namespace

std::string LocalizedTextName(LocalizedTextsDefinitions id) {
  for (const LocalizedTextEntry& entry : kEntries) {
    if (entry.id == id) {
      return std::string(entry.name);
    }
  }
  // For example, 9 has no name and gives "9".
  return std::to_string(static_cast<std::int32_t>(id));
}

std::optional<LocalizedTextsDefinitions> LocalizedTextFromName(std::string_view name) {
  for (const LocalizedTextEntry& entry : kEntries) {
    if (entry.name == name) {
      return entry.id;
    }
  }
  return std::nullopt;
}

std::span<const LocalizedTextEntry> AllLocalizedTexts() { return kEntries; }

}  // namespace Tavol_Language
