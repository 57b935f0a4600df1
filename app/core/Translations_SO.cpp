/*
 * Turns JSON into a list of localized texts and looks texts up in it by id. FromAsset checks the
 * asset and passes its document to FromJson, which uses ReadId and ReadLanguage to accept either
 * names or numbers. A bad root rejects the whole set, while a bad entry or translation is logged
 * and dropped on its own.
 */
#include "app/core/Translations_SO.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/core/TextLimits.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Log.h"

namespace Tavol_Language {
namespace {

using nlohmann::json;

// A number is matched against the known entries rather than cast, so an integer that belongs to no
// entry gives nullopt. Other JSON types do too.
std::optional<LocalizedTextsDefinitions> ReadId(const json& value) {
  if (value.is_string()) {
    return LocalizedTextFromName(value.get<std::string>());
  }
  if (value.is_number_integer()) {
    const auto number = value.get<long long>();
    for (const LocalizedTextEntry& entry : AllLocalizedTexts()) {
      if (static_cast<long long>(entry.id) == number) {
        return entry.id;
      }
    }
  }
  return std::nullopt;
}

// A number is cast only after it is found to lie between 0 and the value of Eng; anything else
// gives nullopt.
std::optional<Language> ReadLanguage(const json& value) {
  if (value.is_string()) {
    return LanguageFromName(value.get<std::string>());
  }
  if (value.is_number_integer()) {
    const auto number = value.get<long long>();
    if (number >= 0 && number <= static_cast<long long>(Language::Eng)) {
      return static_cast<Language>(number);
    }
  }
  return std::nullopt;
}

}  // namespace

// Scans in list order and returns a copy, so changing the result leaves the set untouched.
TranslationList Translations_SO::GetTranslationsForTextId(LocalizedTextsDefinitions id) const {
  for (const LocalizedText& entry : listTranslations) {
    if (entry.idLocalizedText == id) {
      return entry.translations;
    }
  }
  return {};
}

std::optional<Translations_SO> Translations_SO::FromJson(std::string_view text) {
  // The false argument turns exceptions off: a syntax error yields a discarded value, which the
  // next test catches.
  const json root = json::parse(text, nullptr, false);
  // The order matters: operator[] on a const json object requires the key to exist, so contains
  // must come first. The same pattern guards the item and translation reads below.
  if (root.is_discarded() || !root.is_object() || !root.contains("listTranslations") ||
      !root["listTranslations"].is_array()) {
    engine::Log::Error("[Translations_SO] ERROR: Definicion de traducciones mal formada.");
    return std::nullopt;
  }
  Translations_SO result;
  for (const json& item : root["listTranslations"]) {
    if (!item.is_object()) {
      engine::Log::Warning("[Translations_SO] ATENCION: Entrada de traduccion ignorada: no es un objeto.");
      continue;
    }
    const std::optional<LocalizedTextsDefinitions> id =
        item.contains("idLocalizedText") ? ReadId(item["idLocalizedText"]) : std::nullopt;
    if (!id) {
      engine::Log::Warning(
          "[Translations_SO] ATENCION: Id de texto desconocido: " +
          (item.contains("idLocalizedText") ? item["idLocalizedText"].dump() : std::string("-")));
      continue;
    }
    LocalizedText entry;
    entry.idLocalizedText = *id;
    if (item.contains("translations") && item["translations"].is_array()) {
      for (const json& translation : item["translations"]) {
        if (!translation.is_object() || !translation.contains("language") ||
            !translation.contains("translatedText") || !translation["translatedText"].is_string()) {
          engine::Log::Warning("[Translations_SO] ATENCION: Traduccion mal formada para el id: " +
                               LocalizedTextName(*id));
          continue;
        }
        const std::optional<Language> language = ReadLanguage(translation["language"]);
        if (!language) {
          engine::Log::Warning("[Translations_SO] ATENCION: Idioma desconocido para el id: " +
                               LocalizedTextName(*id));
          continue;
        }
        const std::string& translated = translation["translatedText"].get_ref<const std::string&>();
        if (!Tavol_Utils::FitsTextLimit("[Translations_SO]", "translatedText de " + LocalizedTextName(*id),
                                        translated, Tavol_Utils::TextLimits::kLongText)) {
          continue;
        }
        entry.translations.emplace_back(*language, translated);
      }
    }
    // The entry is kept even if all its translations were dropped. It then has an empty list, and
    // a later entry with the same id is not reached by GetTranslationsForTextId.
    result.listTranslations.push_back(std::move(entry));
  }
  return result;
}

std::optional<Translations_SO> Translations_SO::FromAsset(const engine::LoadedAsset& asset) {
  if (asset.type != "Translations_SO" || asset.document == nullptr) {
    engine::Log::Error("[Translations_SO] ERROR: El recurso no es un conjunto de traducciones: " + asset.key);
    return std::nullopt;
  }
  // The parsed document is written back to text so that assets go through the same checks as
  // definition files.
  return FromJson(asset.document->dump());
}

}  // namespace Tavol_Language
