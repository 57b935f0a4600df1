/*
 * Turns a JSON object into typed values, one field at a time. ParseText and CheckObject come first
 * and settle whether the document is an object; a reader is then built over that document and its
 * getters are called in whatever order suits the definition. The field getters look the field up
 * through Find, check its JSON kind, then convert it or report through Warn and give a default.
 * String and Text share LimitedString, and Translations goes through List, which makes a child
 * reader for each element. A reader changes nothing in the document and refers to it, so the
 * document must outlive the reader.
 */
#include "app/content/DefinitionReader.h"

#include <utility>

#include "app/core/Language.h"
#include "app/core/TextLimits.h"

namespace Tavol_Content {

using nlohmann::json;

// Keeps a reference to the object, not a copy, so a temporary must not be passed if the reader is
// used after that statement.
DefinitionReader::DefinitionReader(const json& object, std::string typeName)
    : object_(object), typeName_(std::move(typeName)) {}

bool DefinitionReader::CheckObject(const json& document, std::string_view typeName) {
  if (document.is_object()) return true;
  engine::Log::Error("[" + std::string(typeName) + "] ERROR: Definicion mal formada: no es un objeto JSON");
  return false;
}

std::optional<json> DefinitionReader::ParseText(std::string_view text, std::string_view typeName) {
  // The false turns exceptions off: malformed text comes back as a discarded value, tested next,
  // instead of throwing.
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    engine::Log::Error("[" + std::string(typeName) + "] ERROR: Definicion mal formada: JSON no valido");
    return std::nullopt;
  }
  if (!CheckObject(document, typeName)) return std::nullopt;
  return document;
}

// A null value counts as missing, so getters fall back on it without a warning. The pointer leads
// into the document itself and lasts only as long as that does.
const json* DefinitionReader::Find(const char* field) const {
  if (!object_.is_object()) return nullptr;
  const auto it = object_.find(field);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

void DefinitionReader::Warn(const char* field, std::string_view problem) const {
  engine::Log::Warning("ATENCION: [" + typeName_ + "] Campo " + field + " ignorado: " + std::string(problem));
}

std::string DefinitionReader::LimitedString(const char* field, std::string fallback,
                                            std::size_t limit) const {
  const json* value = Find(field);
  if (value == nullptr) return fallback;
  if (!value->is_string()) {
    Warn(field, "no es un texto");
    return fallback;
  }
  const std::string& text = value->get_ref<const std::string&>();
  // An overlong text is replaced whole by the fallback, never cut to the limit.
  if (!Tavol_Utils::FitsTextLimit("[" + typeName_ + "]", field, text, limit)) return fallback;
  return text;
}

std::string DefinitionReader::String(const char* field, std::string fallback) const {
  return LimitedString(field, std::move(fallback), Tavol_Utils::TextLimits::kShortText);
}

std::string DefinitionReader::Text(const char* field, std::string fallback) const {
  return LimitedString(field, std::move(fallback), Tavol_Utils::TextLimits::kLongText);
}

int DefinitionReader::Int(const char* field, int fallback) const {
  const json* value = Find(field);
  if (value == nullptr) return fallback;
  // True for signed and unsigned integers but not for floats, so 5 passes and 5.0 is refused.
  if (!value->is_number_integer()) {
    Warn(field, "no es un entero");
    return fallback;
  }
  // An unsigned number past the signed 64-bit range would read as a negative one.
  const bool beyond = value->is_number_unsigned() && value->get<unsigned long long>() > INT32_MAX;
  // With 3000000000, beyond is true and the 0 is just a placeholder, as the next test rejects it.
  // Negative numbers are stored signed, so -3000000000 is caught by the INT32_MIN test.
  const auto number = beyond ? 0LL : value->get<long long>();
  if (beyond || number < INT32_MIN || number > INT32_MAX) {
    Warn(field, "fuera de rango");
    return fallback;
  }
  return static_cast<int>(number);
}

float DefinitionReader::Float(const char* field, float fallback) const {
  const json* value = Find(field);
  if (value == nullptr) return fallback;
  // Integers count as numbers here, so an authored 2 reads as 2.0.
  if (!value->is_number()) {
    Warn(field, "no es un numero");
    return fallback;
  }
  return value->get<float>();
}

bool DefinitionReader::Bool(const char* field, bool fallback) const {
  const json* value = Find(field);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) {
    Warn(field, "no es un booleano");
    return fallback;
  }
  return value->get<bool>();
}

engine::Color DefinitionReader::Color(const char* field, engine::Color fallback) const {
  const json* value = Find(field);
  if (value == nullptr) return fallback;
  engine::Color color;
  if (!value->is_string() || !engine::Color::FromHex(value->get<std::string>().c_str(), color)) {
    Warn(field, "no es un color #RRGGBB o #RRGGBBAA");
    return fallback;
  }
  return color;
}

// Asks the object directly because Find hides nulls: for {"icono": null} this is true while Find
// gives null.
bool DefinitionReader::Has(const char* field) const { return object_.is_object() && object_.contains(field); }

engine::AssetReference DefinitionReader::Reference(const char* field) const {
  const json* value = Find(field);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    Warn(field, "no es una clave de asset");
    return {};
  }
  return engine::AssetReference(value->get<std::string>());
}

std::vector<std::string> DefinitionReader::StringList(const char* field) const {
  std::vector<std::string> items;
  const json* value = Find(field);
  if (value == nullptr) return items;
  if (!value->is_array()) {
    Warn(field, "no es una lista");
    return items;
  }
  // Skipped elements leave no gap, so positions can shift: ["a", 3, "b"] gives "a", "b" and one
  // warning.
  for (const json& element : *value) {
    if (element.is_string()) {
      const std::string& text = element.get_ref<const std::string&>();
      if (Tavol_Utils::FitsTextLimit("[" + typeName_ + "]", field, text,
                                     Tavol_Utils::TextLimits::kShortText)) {
        items.push_back(text);
      }
    } else {
      Warn(field, "elemento que no es un texto");
    }
  }
  return items;
}

Tavol_Language::TranslationList DefinitionReader::Translations(const char* field) const {
  return List<Tavol_Language::TextWithTranslation>(field, [this, field](const DefinitionReader& item) {
    Tavol_Language::TextWithTranslation text;
    const json* language = item.Find("language");
    std::optional<Tavol_Language::Language> parsed;
    if (language != nullptr && language->is_string()) {
      parsed = Tavol_Language::LanguageFromName(language->get<std::string>());
    } else if (language != nullptr && language->is_number_integer() && language->get<int>() >= 0 &&
               language->get<int>() <= 2) {
      parsed = static_cast<Tavol_Language::Language>(language->get<int>());
    }
    // Warns under the outer list's field name. A missing or null language becomes Esp silently; an
    // unknown one such as "xx" becomes Esp after this warning, and the entry is kept.
    if (!parsed && language != nullptr) Warn(field, "idioma desconocido " + language->dump());
    text.language = parsed.value_or(Tavol_Language::Language::Esp);
    text.translatedText = item.Text("translatedText");
    return text;
  });
}

}  // namespace Tavol_Content
