#include "app/core/ScreenTranslations.h"

#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"

namespace Tavol_Utils {

void ScreenTranslations::Load(engine::World& world, const std::string& key) {
  const InterfaceArt* art = InterfaceArt::Of(world);
  engine::AssetCatalogue* catalogue = art != nullptr ? art->Catalogue() : nullptr;
  if (catalogue == nullptr) {
    settled_ = true;
    return;
  }
  load_ = catalogue->LoadAssetAsync(key);
}

bool ScreenTranslations::Settled() const {
  if (settled_) return true;
  if (!load_.IsDone()) return false;
  settled_ = true;
  if (load_.Succeeded() && load_.Result() != nullptr) {
    if (auto table = Tavol_Language::Translations_SO::FromAsset(*load_.Result())) {
      table_ = std::make_shared<const Tavol_Language::Translations_SO>(std::move(*table));
    }
  }
  return true;
}

std::string ScreenTranslations::Own(Tavol_Language::LocalizedTextsDefinitions id) const {
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  if (language == nullptr) return {};
  if (table_ != nullptr) {
    const Tavol_Language::TranslationList list = table_->GetTranslationsForTextId(id);
    if (!list.empty()) return language->GetTranslationForListOfTexts(list);
  }
  return language->GetTranslationForTextDefinition(id);
}

std::string ScreenTranslations::Global(Tavol_Language::LocalizedTextsDefinitions id) {
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  return language != nullptr ? language->GetTranslationForTextDefinition(id) : std::string();
}

}  // namespace Tavol_Utils
