#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/content/ContentEnums.h"
#include "app/core/TextWithTranslation.h"
#include "engine/assets/AssetReference.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace Tavol_Content {

// Reads the fields of one definition object (keys = field names). A missing field gives the default of a
// new definition; a field of the wrong kind also gives the default, with a warning naming the type and
// field, so one slip in authored content does not lose the whole definition.
class DefinitionReader {
 public:
  DefinitionReader(const nlohmann::json& object, std::string typeName);

  // A definition file must be a JSON object; otherwise this logs "[<Type>] ERROR: Definicion mal
  // formada..." and returns false.
  static bool CheckObject(const nlohmann::json& document, std::string_view typeName);
  // Parses the text of a definition file; none (with the same error line) when it is not a JSON object.
  static std::optional<nlohmann::json> ParseText(std::string_view text, std::string_view typeName);

  // A short text (identifier, key, name, word, button or option title): at most
  // TextLimits::kShortText bytes. A longer one is damaged content and reads as the fallback, with an error
  // line naming the type and field.
  std::string String(const char* field, std::string fallback = {}) const;
  // A long text (statement, sentence, rule, help): the same, at most TextLimits::kLongText bytes.
  std::string Text(const char* field, std::string fallback = {}) const;
  int Int(const char* field, int fallback = 0) const;
  float Float(const char* field, float fallback = 0) const;
  bool Bool(const char* field, bool fallback = false) const;
  engine::Color Color(const char* field, engine::Color fallback = engine::Color::White()) const;
  // A reference is the key string; null or missing is an unset reference.
  engine::AssetReference Reference(const char* field) const;
  // The document names the field at all (null or empty counts: an unset reference is still a reference).
  bool Has(const char* field) const;
  // Short texts; an element of another kind or too long is left out.
  std::vector<std::string> StringList(const char* field) const;
  Tavol_Language::TranslationList Translations(const char* field) const;
  // Array of objects: each element handed to `read` as a reader of its own.
  template <class Item, class ReadItem>
  std::vector<Item> List(const char* field, ReadItem read) const;
  template <class E>
  E Enum(const char* field, E fallback) const;

  const nlohmann::json* Find(const char* field) const;
  void Warn(const char* field, std::string_view problem) const;
  const std::string& typeName() const { return typeName_; }

 private:
  std::string LimitedString(const char* field, std::string fallback, std::size_t limit) const;

  const nlohmann::json& object_;
  std::string typeName_;
};

template <class Item, class ReadItem>
std::vector<Item> DefinitionReader::List(const char* field, ReadItem read) const {
  std::vector<Item> items;
  const nlohmann::json* value = Find(field);
  if (value == nullptr) return items;
  if (!value->is_array()) {
    Warn(field, "no es una lista");
    return items;
  }
  for (const nlohmann::json& element : *value) {
    if (!element.is_object()) {
      Warn(field, "elemento que no es un objeto");
      continue;
    }
    items.push_back(read(DefinitionReader(element, typeName_)));
  }
  return items;
}

template <class E>
E DefinitionReader::Enum(const char* field, E fallback) const {
  const nlohmann::json* value = Find(field);
  if (value == nullptr) return fallback;
  if (value->is_string()) {
    if (const std::optional<E> named = EnumFromName<E>(value->get<std::string>())) return *named;
  } else if (value->is_number_integer()) {
    const auto number = value->get<int>();
    const E candidate = static_cast<E>(number);
    if (!EnumName(candidate).empty()) return candidate;
  }
  Warn(field, "valor desconocido " + value->dump());
  return fallback;
}

}  // namespace Tavol_Content
