#include "app/core/ScreenServices.h"

#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "engine/core/World.h"

namespace Tavol_Utils {

void GoToScene(engine::World& world, const std::string& sceneName, float delay, const std::string& backScene,
               bool overrideBackScene) {
  if (auto* manager = SceneLoadManager::Instance()) {
    manager->GoToScene(sceneName, delay, backScene, overrideBackScene);
    return;
  }
  world.LoadScene(sceneName);
}

std::string TranslatedText(const TranslationsHandle& translations,
                           Tavol_Language::LocalizedTextsDefinitions id) {
  auto* language = Tavol_Language::LanguageManager::Instance();
  if (translations != nullptr) {
    const Tavol_Language::TranslationList list = translations->GetTranslationsForTextId(id);
    if (!list.empty()) {
      if (language != nullptr) return language->GetTranslationForListOfTexts(list);
      return list.front().translatedText;
    }
  }
  if (language != nullptr) return language->GetTranslationForTextDefinition(id);
  return {};
}

}  // namespace Tavol_Utils
