/*
 * Runs the asset manager and its real download panel over a small catalogue written to a temporary
 * folder, moving the engine world forward by hand. The fixture writes the catalogue, then creates
 * the language manager, then the asset manager with the panel template. The tests open the panel
 * through DownloadPremiumAssets, let world time pass and read the texts, buttons and progress off
 * the panel's objects. StartUp has to come first where a test needs the premium size or the
 * panel's own table from the start; one test skips it to open the panel early. The last test
 * checks how sizes and percentages are written, without a world.
 */
#include <gtest/gtest.h>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/AssetsManager.h"
#include "app/content/DownloadButtonLook.h"
#include "app/content/DownloadPanelDisplay.h"
#include "app/content/DownloadPanelPrefab.h"
#include "app/core/LanguageManager.h"
#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Tavol_Assets::AssetsDownloaderController;
using Tavol_Assets::AssetsManager;
using Tavol_Assets::DownloadPanelDisplay;
using Tavol_Language::LocalizedTextsDefinitions;

// Has no entry for VARIOS_CANCELAR, which the fixture gives to the LanguageManager, so a fully
// labelled panel proves that both tables are consulted.
constexpr const char* kOwnTable = R"({"listTranslations": [
  {"idLocalizedText": "DOWNLOADS_PUEDES_DESCARGAR", "translations": [{"language": "Esp", "translatedText": "Puedes descargar más ejercicios"}]},
  {"idLocalizedText": "DOWNLOADS_NECESITAS_ESPACIO_LIBRE", "translations": [{"language": "Esp", "translatedText": "Necesitas este espacio libre:"}]},
  {"idLocalizedText": "DOWNLOADS_DESCARGANDO_CONTENIDOS", "translations": [{"language": "Esp", "translatedText": "Descargando contenidos…"}]},
  {"idLocalizedText": "DOWNLOADS_DESCARGAR", "translations": [{"language": "Esp", "translatedText": "Descargar"}]},
  {"idLocalizedText": "DOWNLOADS_CANCELAR_DESCARGA", "translations": [{"language": "Esp", "translatedText": "Cancelar la descarga"}]}]})";

// The application's wiring in small: the asset manager, owner of the catalogue, on one object whose
// download panel template is the real one, over a folder catalogue with the panel's table, some of its art
// and a PREMIUM group.
class DownloadPanelPrefabTest : public ::testing::Test {
 protected:
  // Clears the static state of both managers before building, so that nothing from an earlier test
  // in the same process carries over.
  DownloadPanelPrefabTest() : source(dir / "source") {
    AssetsManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
    source.AddDefinition("translations/downloads", "Translations_SO", {"PRELOAD"}, kOwnTable);
    source.AddSprite("ui/panel_mensaje", {"PRELOAD"}, 16, 16);
    source.AddSprite("ui/btn_primario_up", {"PRELOAD"}, 8, 4);
    source.AddSprite("ui/btn_primario_down", {"PRELOAD"}, 8, 4);
    // The heights 32, 33 and 34 keep the three premium images from being identical.
    for (int i = 0; i < 3; ++i) source.AddSprite("premium/p" + std::to_string(i), {"PREMIUM"}, 32, 32 + i);
    source.Write();
    {
      // The inner block closes this scope before the second one opens, so the language manager and
      // its one text are in place before the asset manager is created.
      engine::World::BuildScope scope(world);
      auto& language = world.CreateObject("LanguageManager").AddComponent<Tavol_Language::LanguageManager>();
      Tavol_Language::LocalizedText cancel;
      cancel.idLocalizedText = LocalizedTextsDefinitions::VARIOS_CANCELAR;
      cancel.translations = {{Tavol_Language::Language::Esp, "Cancelar"}};
      language.listTranslations = {cancel};
    }
    // Stays open to the end of the constructor, so the manager's location, cache folder and panel
    // template are all set inside it.
    engine::World::BuildScope scope(world);
    host = &world.CreateObject("AssetsManager");
    manager = &host->AddComponent<AssetsManager>();
    manager->location = source.folder().string();
    manager->cacheFolder = dir / "cache";
    manager->downloadPanelTemplate =
        Tavol_Assets::DownloadPanelTemplate(*host, engine::WeakRef<AssetsManager>(manager));
  }
  // A destructor's body runs before the members are destroyed, so the resets happen while the
  // world and its objects still exist.
  ~DownloadPanelPrefabTest() override {
    AssetsManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
  }

  // Until the premium size is known and the panel's own table is in.
  void StartUp() {
    // The resources component may not exist during the first steps, so it is looked up again at
    // each one and checked for null.
    ASSERT_TRUE(testsupport::StepUntil(world, [this] {
      const auto* resources = host->GetComponent<Tavol_Assets::DownloadPanelResources>();
      return manager->downloadSizeForPremiumAssets > 0 && resources != nullptr && resources->finished();
    }));
  }

  // Searches the world afresh on each call and gives null when there is no panel, which is how the
  // button test sees that it has closed.
  AssetsDownloaderController* Panel() const {
    return world.FindObjectOfType<AssetsDownloaderController>(true);
  }
  static const engine::Text* Label(const engine::WeakRef<engine::Text>& text) { return text.get(); }

  // Declared before source because source is built from a path inside it, and members are
  // initialised in declaration order. Destruction runs in reverse, so the world goes before the
  // folder.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  mutable engine::World world;
  // Both pointers refer to objects that live in the world, so they are usable just as long as it
  // is.
  engine::GameObject* host = nullptr;
  AssetsManager* manager = nullptr;
};

TEST_F(DownloadPanelPrefabTest, TheTemplateWiresEveryFieldAndShowsBothTablesTextsAndTheSize) {
  StartUp();
  // Read before the panel opens, to be compared with the size label later.
  const std::int64_t premium = manager->downloadSizeForPremiumAssets;
  manager->DownloadPremiumAssets();
  world.Step();
  AssetsDownloaderController* panel = Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->gameObject().name(), "AssetsDownloader");
  ASSERT_NE(panel->translations, nullptr);
  // Pairs each reference with its name, so a failure says which field the template left unset, and
  // EXPECT lets the remaining ones be reported too.
  for (const auto& [field, set] : std::vector<std::pair<const char*, bool>>{
           {"canvas", panel->canvas.get() != nullptr},
           {"panelConfirmation", panel->panelConfirmation.get() != nullptr},
           {"panelDownload", panel->panelDownload.get() != nullptr},
           {"downloadProgress", panel->downloadProgress.get() != nullptr},
           {"imgLoadProgress", panel->imgLoadProgress.get() != nullptr},
           {"txtConfirmationTitle", Label(panel->txtConfirmationTitle) != nullptr},
           {"txtConfirmationSubTitle", Label(panel->txtConfirmationSubTitle) != nullptr},
           {"txtDownloadTitle", Label(panel->txtDownloadTitle) != nullptr},
           {"txtBtnCancel", Label(panel->txtBtnCancel) != nullptr},
           {"txtBtnDownload", Label(panel->txtBtnDownload) != nullptr},
           {"txtBtnCancelDownload", Label(panel->txtBtnCancelDownload) != nullptr}}) {
    EXPECT_TRUE(set) << field;
  }
  // Hidden until the confirmation's delay has passed.
  EXPECT_FALSE(panel->canvas.get()->activeSelf());

  // Long enough for the delay to pass and for the card to reach its full scale, checked below.
  world.RunFor(0.7);
  ASSERT_EQ(panel->state(), AssetsDownloaderController::State::Confirming);
  EXPECT_TRUE(panel->panelConfirmation.get()->activeInHierarchy());
  EXPECT_FLOAT_EQ(panel->panelConfirmation.get()->rect().localScale.x, 1.0f);
  EXPECT_EQ(Label(panel->txtConfirmationTitle)->text(), "Puedes descargar más ejercicios");
  EXPECT_EQ(Label(panel->txtConfirmationSubTitle)->text(), "Necesitas este espacio libre:");
  EXPECT_EQ(Label(panel->txtDownloadTitle)->text(), "Descargando contenidos…");
  // Button texts appear in capitals, whereas titles keep the table's own case: Descargar becomes
  // DESCARGAR.
  EXPECT_EQ(Label(panel->txtBtnCancel)->text(), "CANCELAR");
  EXPECT_EQ(Label(panel->txtBtnDownload)->text(), "DESCARGAR");
  EXPECT_EQ(Label(panel->txtBtnCancelDownload)->text(), "CANCELAR LA DESCARGA");
  // The size label is reached by its object name, so renaming it in the template breaks this
  // lookup.
  const engine::GameObject* size = panel->panelConfirmation.get()->FindChild("TxtDownloadSize");
  ASSERT_NE(size, nullptr);
  // The expected text is computed from the reported size, since the byte count depends on the
  // files the fixture generated.
  EXPECT_EQ(size->GetComponent<engine::Text>()->text(), DownloadPanelDisplay::FormatDownloadSize(premium));
  // The catalogue's art is on the cards; art the catalogue lacks leaves its placeholder colour.
  EXPECT_NE(panel->panelConfirmation.get()->GetComponent<engine::Image>()->sprite, nullptr);
}

TEST_F(DownloadPanelPrefabTest, ItsButtonsDriveTheDownloadToTheEndWithThePressedLookAndTheBar) {
  StartUp();
  manager->DownloadPremiumAssets();
  world.RunFor(0.7);
  AssetsDownloaderController* panel = Panel();
  ASSERT_NE(panel, nullptr);
  engine::GameObject* yesObject = panel->panelConfirmation.get()->FindChild("BtnDownload");
  ASSERT_NE(yesObject, nullptr);
  auto* yes = yesObject->GetComponent<engine::Button>();
  auto* look = yesObject->GetComponent<Tavol_Assets::DownloadButtonLook>();
  ASSERT_NE(look, nullptr);
  engine::PointerEventData finger;
  yes->OnPointerDown(finger);
  // The pressed look is checked while the finger is down and again once it has lifted.
  EXPECT_TRUE(look->ShowsPressed());
  yes->OnPointerUp(finger);
  EXPECT_FALSE(look->ShowsPressed());

  int completed = 0;
  // The listener is added before the click, so the event cannot fire unnoticed. It captures a
  // local counter by reference, which outlives the last step of the world here.
  manager->eventOnPremiumAssetsDownloaded.AddListener([&completed] { ++completed; });
  yes->Click();
  yes->Click();  // the second tap is blocked
  world.RunFor(0.7);
  ASSERT_EQ(panel->state(), AssetsDownloaderController::State::Downloading);
  EXPECT_FALSE(panel->panelConfirmation.get()->activeSelf());
  const engine::GameObject* percentage = panel->panelDownload.get()->FindChild("TxtProgress");
  ASSERT_NE(percentage, nullptr);
  // Within the full bar's pause: the fill spans the bar and the label reads 100.
  ASSERT_TRUE(testsupport::StepUntil(world, [panel] { return panel->progress() >= 1.0f; }));
  // Read right after the step in which progress reached 1, because the panel is gone from the
  // world after the next two seconds.
  EXPECT_EQ(percentage->GetComponent<engine::Text>()->text(), "100 %");
  const engine::GameObject* fill = &panel->imgLoadProgress.get()->gameObject();
  EXPECT_TRUE(fill->activeSelf());
  // The bar's fill is driven by its right anchor: 1 puts it at the far edge of the parent.
  EXPECT_FLOAT_EQ(fill->rect().anchorMax.x, 1.0f);

  world.RunFor(2.0);
  // One completion despite two clicks shows that the second one started no download of its own.
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(manager->ArePremiumAssetsDownloaded());
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(DownloadPanelPrefabTest, APanelOpenedBeforeItsTableLoadedGetsItsTextsWhenTheTableArrives) {
  manager->DownloadPremiumAssets();  // before the first frame: the shared table is not loaded yet
  AssetsDownloaderController* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // The panel has to cope with a missing table at first; the table is filled in while the world
  // runs below.
  EXPECT_EQ(panel->translations, nullptr);
  world.RunFor(0.7);
  ASSERT_NE(panel->translations, nullptr);
  EXPECT_EQ(Label(panel->txtConfirmationTitle)->text(), "Puedes descargar más ejercicios");
  EXPECT_EQ(Label(panel->txtBtnDownload)->text(), "DESCARGAR");
}

TEST(DownloadPanelDisplayFormat, SizesAndPercentagesReadTheSpanishWay) {
  // Kilobytes round up, so 1 byte is 1 KB, 1025 bytes are 2 KB, and one byte short of a megabyte
  // still reads 1024 KB. Larger units show one rounded decimal after a comma, dropped when zero:
  // 1782327 / 1048576 is about 1.69976, hence 1,7 MB. Negative sizes read as zero. The LL suffix
  // matters because the product reaches 3221225472 before halving, too much for a 32-bit int.
  const std::vector<std::pair<std::int64_t, std::string>> sizes = {
      {0, "0 KB"},           {-5, "0 KB"},        {1, "1 KB"},
      {1024, "1 KB"},        {1025, "2 KB"},      {1024 * 1024 - 1, "1024 KB"},
      {1024 * 1024, "1 MB"}, {1782327, "1,7 MB"}, {1024LL * 1024 * 1024 * 3 / 2, "1,5 GB"}};
  for (const auto& [bytes, text] : sizes)
    EXPECT_EQ(DownloadPanelDisplay::FormatDownloadSize(bytes), text) << bytes;
  // Percentages are cut, not rounded: 0.456 gives 45 and 0.999 gives 99, so 100 is not shown
  // before the download is complete. Fractions outside 0 to 1 are clamped to the nearer end.
  const std::vector<std::pair<float, std::string>> percentages = {
      {0.0f, "0 %"}, {0.456f, "45 %"}, {0.999f, "99 %"}, {1.0f, "100 %"}, {-1.0f, "0 %"}, {2.0f, "100 %"}};
  for (const auto& [fraction, text] : percentages) {
    EXPECT_EQ(DownloadPanelDisplay::FormatPercentage(fraction), text) << fraction;
  }
}

}  // namespace
