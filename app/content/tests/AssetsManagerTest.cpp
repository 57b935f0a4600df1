/*
 * Tests the asset manager, the loader component that releases its assets when disabled, and the
 * panel that confirms and runs the PREMIUM download. The fixture writes a small source folder,
 * builds the managers in a world and supplies a hand-wired panel. Tests then advance the world by
 * frames or virtual seconds and check states, handles, events and log lines. SetUpManagers has to
 * come first in each test, since it creates the manager that the helpers and checks use.
 */
#include <gtest/gtest.h>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/AssetsLoadingBase.h"
#include "app/content/AssetsManager.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/LanguageManager.h"
#include "app/core/UI_Effects.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using Tavol_Assets::AssetInfo;
using Tavol_Assets::AssetsDownloaderController;
using Tavol_Assets::AssetsManager;
using Tavol_Language::LocalizedTextsDefinitions;

Tavol_Language::LocalizedText Entry(LocalizedTextsDefinitions id, const char* text) {
  Tavol_Language::LocalizedText entry;
  entry.idLocalizedText = id;
  entry.translations = {{Tavol_Language::Language::Esp, text}};
  return entry;
}

// A world with the language and asset managers over a folder catalogue holding a PREMIUM group, and a
// download panel template wired as a scene would.
class AssetsManagerTest : public ::testing::Test {
 protected:
  // The managers keep static state, so both are reset before each test; otherwise one test's
  // manager could be seen by the next. The four PREMIUM sprites differ in their last dimension, 16
  // to 19, and the one FREEMIUM sprite serves the plain loading tests.
  AssetsManagerTest() : source(dir / "source") {
    AssetsManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
    source.AddSprite("pictures/vaca", {"FREEMIUM"});
    for (int i = 0; i < 4; ++i) source.AddSprite("premium/p" + std::to_string(i), {"PREMIUM"}, 16, 16 + i);
    source.Write();
  }

  // The default of 8 << 20, or 8388608 bytes, also acts as a marker: any other value builds a
  // second, slow catalogue. Only the download panel uses that one; the manager is still given just
  // the location and cache folder.
  void SetUpManagers(std::uint64_t copyBytesPerPoll = 8u << 20) {
    {
      // The language manager gets a build scope of its own, closed before the asset manager's
      // scope opens, so it is in place first.
      engine::World::BuildScope scope(world);
      auto& languageObject = world.CreateObject("LanguageManager");
      auto& language = languageObject.AddComponent<Tavol_Language::LanguageManager>();
      language.listTranslations = {Entry(LocalizedTextsDefinitions::VARIOS_CANCELAR, "Cancelar")};
    }
    if (copyBytesPerPoll != (8u << 20)) {
      // A slow copy, so a download spans many frames.
      engine::AssetCatalogue::Options options;
      options.location = source.folder().string();
      options.cacheFolder = dir / "cache";
      options.fetch.copyBytesPerPoll = copyBytesPerPoll;
      slowCatalogue = std::make_unique<engine::AssetCatalogue>(world, options);
    }
    engine::World::BuildScope scope(world);
    auto& managerObject = world.CreateObject("AssetsManager");
    manager = &managerObject.AddComponent<AssetsManager>();
    // The location, cache folder and panel template are all set while the build scope is still
    // open.
    manager->location = source.folder().string();
    manager->cacheFolder = dir / "cache";
    manager->downloadPanelTemplate = [this](engine::World& w,
                                            engine::GameObject* parent) -> engine::GameObject& {
      return BuildPanel(w, parent);
    };
  }

  // Builds the panel's object tree and wires each field the controller needs. The canvas starts
  // inactive, so a test that sees it active knows that the controller opened it.
  engine::GameObject& BuildPanel(engine::World& w, engine::GameObject* parent) {
    auto& root = w.CreateObject("AssetsDownloader", parent);
    auto& panel = root.AddComponent<AssetsDownloaderController>();
    auto& canvas = w.CreateObject("Canvas", &root);
    canvas.SetActive(false);
    auto& confirmation = w.CreateObject("PanelConfirmation", &canvas);
    confirmation.AddComponent<Tavol_UI::UI_Effects>();
    auto& download = w.CreateObject("PanelDownload", &canvas);
    download.AddComponent<Tavol_UI::UI_Effects>();
    auto& progressHolder = w.CreateObject("DownloadProgress", &download);
    auto& bar = w.CreateObject("Bar", &progressHolder).AddComponent<engine::Image>();
    panel.canvas = &canvas;
    panel.panelConfirmation = &confirmation;
    panel.panelDownload = &download;
    panel.downloadProgress = &progressHolder;
    panel.imgLoadProgress = &bar;
    panel.txtConfirmationTitle = &w.CreateObject("Title", &confirmation).AddComponent<engine::Text>();
    panel.txtBtnCancel = &w.CreateObject("No", &confirmation).AddComponent<engine::Text>();
    panel.txtBtnDownload = &w.CreateObject("Yes", &confirmation).AddComponent<engine::Text>();
    panel.txtBtnCancelDownload = &w.CreateObject("Cancel", &download).AddComponent<engine::Text>();
    // These three texts belong to the panel. The label of the No button is not among them: its
    // "Cancelar" comes from the language manager's entry in SetUpManagers.
    auto translations = std::make_shared<Tavol_Language::Translations_SO>();
    translations->listTranslations = {
        Entry(LocalizedTextsDefinitions::DOWNLOADS_PUEDES_DESCARGAR, "Puedes descargar más fichas"),
        Entry(LocalizedTextsDefinitions::DOWNLOADS_DESCARGAR, "Descargar"),
        Entry(LocalizedTextsDefinitions::DOWNLOADS_CANCELAR_DESCARGA, "Cancelar descarga")};
    panel.translations = translations;
    // Without a slow catalogue the source is left as the controller sets it up.
    if (slowCatalogue) panel.catalogueSource = [this] { return slowCatalogue.get(); };
    return root;
  }

  // Null means that the panel has been destroyed. Tests look it up again after a close because a
  // pointer kept from before would then dangle.
  AssetsDownloaderController* Panel() const {
    return world.FindObjectOfType<AssetsDownloaderController>(true);
  }
  // Dereferences the manager and its catalogue, so it may be called only after SetUpManagers.
  engine::AssetCatalogue& Catalogue() const { return *manager->Catalogue(); }

  // The order of these members matters, as they are destroyed in reverse: the slow catalogue goes
  // before the world it was built on, and the temporary folder goes last. The world is mutable so
  // that the const Panel() can search it.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  mutable engine::World world;
  std::unique_ptr<engine::AssetCatalogue> slowCatalogue;
  AssetsManager* manager = nullptr;
};

// Until the size query answers, the premium assets count as downloaded, so nothing is offered too
// early. One step brings the answer: the summed size of the four PREMIUM files, with the FREEMIUM
// sprite left out.
TEST_F(AssetsManagerTest, PremiumCountsAsDownloadedUntilTheSizeQueryAnswers) {
  SetUpManagers();
  EXPECT_FALSE(AssetsManager::IsInitialized());
  EXPECT_TRUE(manager->ArePremiumAssetsDownloaded());
  LogCapture log;
  world.Step();
  EXPECT_TRUE(AssetsManager::IsInitialized());
  std::uint64_t premium = 0;
  for (int i = 0; i < 4; ++i) premium += source.SizeOf("premium/p" + std::to_string(i));
  EXPECT_EQ(manager->downloadSizeForPremiumAssets, static_cast<std::int64_t>(premium));
  EXPECT_FALSE(manager->ArePremiumAssetsDownloaded());
#ifndef NDEBUG
  // The size line is expected in debug builds only; with NDEBUG defined, nothing is asserted about
  // it.
  EXPECT_EQ(log.CountExact("***Tamaño de descarga para assets premium: " + std::to_string(premium)), 1);
#endif
}

// Loading one key twice gives two handles and two registered entries. Releasing the first has to
// leave the second handle valid and its sprite usable.
TEST_F(AssetsManagerTest, TwoLoadersOfOneAssetHoldTwoEntriesAndReleaseIndependently) {
  SetUpManagers();
  world.Step();
  engine::AsyncOperationHandle first = Catalogue().LoadAssetAsync("pictures/vaca");
  engine::AsyncOperationHandle second = Catalogue().LoadAssetAsync("pictures/vaca");
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return first.IsDone() && second.IsDone(); }));
  // The second argument of AddAsset says whether the asset may be released later; the next test
  // passes false.
  const std::vector<AssetInfo> loaderA{manager->AddAsset(first, true)};
  const std::vector<AssetInfo> loaderB{manager->AddAsset(second, true)};
  ASSERT_EQ(manager->listAssetsLoaded.size(), 2u);

  // The caller's list is const and keeps its entry after the release, which is what lets the same
  // list be released again below.
  manager->ReleaseAssets(loaderA);
  EXPECT_EQ(manager->listAssetsLoaded.size(), 1u);
  EXPECT_FALSE(first.IsValid());
  EXPECT_TRUE(second.IsValid());
  EXPECT_TRUE(second.Result()->sprite);

  LogCapture log;
  manager->ReleaseAssets(loaderA);  // a second release finds the handle invalid
  EXPECT_EQ(log.CountExact("El asset no se ha podido liberar: pictures/vaca"), 1);
  // The failed release must not remove the other loader's entry for the same key, so the count
  // stays at 1.
  EXPECT_EQ(manager->listAssetsLoaded.size(), 1u);
  manager->ReleaseAssets(loaderB);
  EXPECT_TRUE(manager->listAssetsLoaded.empty());
}

// An entry added with false survives ReleaseAssets: the refusal is logged with the same line as an
// invalid handle, and both the entry and its handle remain.
TEST_F(AssetsManagerTest, AnAssetThatMayNotBeReleasedStaysRegistered) {
  SetUpManagers();
  engine::AsyncOperationHandle handle = Catalogue().LoadAssetAsync("pictures/vaca");
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return handle.IsDone(); }));
  const AssetInfo kept = manager->AddAsset(handle, false);
  LogCapture log;
  manager->ReleaseAssets({kept});
  EXPECT_EQ(log.CountExact("El asset no se ha podido liberar: pictures/vaca"), 1);
  EXPECT_EQ(manager->listAssetsLoaded.size(), 1u);
  EXPECT_TRUE(handle.IsValid());
}

TEST_F(AssetsManagerTest, LoadingBaseReleasesItsListWhenDisabled) {
  SetUpManagers();
  auto& object = world.CreateObject("Loader");
  auto& loader = object.AddComponent<Tavol_Assets::AssetsLoadingBase>();
  engine::AsyncOperationHandle handle = Catalogue().LoadAssetAsync("pictures/vaca");
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return handle.IsDone(); }));
  loader.AddToAssetsLoaded(manager->AddAsset(handle, true));
  EXPECT_TRUE(loader.IsLoaded());
  // The test sets no count itself, yet one added asset is enough for the loader to report 1 item
  // and to be loaded.
  EXPECT_EQ(loader.numItemsToLoad, 1);
  // Deactivating the object is the only trigger here. It has to empty the loader's list and the
  // manager's, and invalidate the handle.
  object.SetActive(false);
  EXPECT_TRUE(loader.listAssetsLoaded.empty());
  EXPECT_TRUE(manager->listAssetsLoaded.empty());
  EXPECT_FALSE(handle.IsValid());
}

// Covers the three reference loaders. A load that fails logs its own error line and does not call
// back, so of the three tasks only the good sprite raises the counter.
TEST_F(AssetsManagerTest, ReferenceLoadsCallBackWithTheAssetOrLogTheirLine) {
  SetUpManagers();
  const engine::AssetReference good("pictures/vaca");
  const engine::AssetReference bad("pictures/no_existe");
  const engine::AssetReference badSound("sounds/no_existe");
  engine::SpriteHandle sprite;
  int calls = 0;
  LogCapture log;
  auto& object = world.CreateObject("Loader");
  auto& runner = object.AddComponent<Tavol_Assets::AssetsLoadingBase>();
  runner.StartTask(manager->LoadSpriteReference(good, [&](engine::SpriteHandle s) { sprite = s, ++calls; }));
  runner.StartTask(manager->LoadTextureReference(bad, [&](engine::SpriteHandle) { ++calls; }));
  runner.StartTask(manager->LoadAudioClipReference(badSound, [&](engine::AudioClipHandle) { ++calls; }));
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return sprite != nullptr; }));
  // The wait above ends as soon as the good sprite arrives. The extra frames let the two bad loads
  // finish, and would show a callback that should not come.
  world.RunFrames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Contains(
      LogLevel::Error,
      "[AssetsManager] ERROR: No se ha podido cargar la textura con referencia: pictures/no_existe"));
  EXPECT_TRUE(log.Contains(
      LogLevel::Error,
      "[AssetsManager] ERROR: No se ha podido cargar el audio con referencia: sounds/no_existe"));
  // Loaded before through the same reference: answered from its load, of the expected kind or nothing.
  EXPECT_TRUE(good.IsValid());
  // The clip starts non-null so that the null expected below can only have come from the callback.
  engine::AudioClipHandle clip = std::make_shared<engine::AudioClip>();
  runner.StartTask(
      manager->LoadAudioClipReference(good, [&](engine::AudioClipHandle c) { clip = c, ++calls; }));
  // No frame runs between starting the task and this check, so a reference that is already loaded
  // has to answer within StartTask itself. The asset is a sprite, so the audio callback receives
  // null.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(clip, nullptr);
}

// A completed download with a label other than PREMIUM has its handle released, but raises no
// event and leaves the premium state as it was.
TEST_F(AssetsManagerTest, CompletionForAnotherLabelOnlyReleasesTheHandle) {
  SetUpManagers();
  world.Step();
  int raised = 0;
  manager->eventOnPremiumAssetsDownloaded.AddListener([&] { ++raised; });
  engine::AsyncOperationHandle other = Catalogue().DownloadDependenciesAsync("FREEMIUM");
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return other.IsDone(); }));
  manager->OnAssetsDownloadCompleted({other, "FREEMIUM"});
  EXPECT_FALSE(other.IsValid());
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(manager->ArePremiumAssetsDownloaded());
}

// ---- the download panel on virtual time --------------------------------------------------------------

TEST_F(AssetsManagerTest, DownloadPanelConfirmsDownloadsAndReports) {
  // Follows the whole successful path: wait, confirmation, download, full bar, report, close. The
  // times are chosen to fall just before and just after each change, so altering a delay in the
  // panel means altering them too.
  SetUpManagers();
  world.Step();
  int raised = 0;
  manager->eventOnPremiumAssetsDownloaded.AddListener([&] { ++raised; });
  LogCapture log;
  manager->DownloadPremiumAssets();
  AssetsDownloaderController* panel = Panel();
  ASSERT_NE(panel, nullptr);
  world.Step();
  // The three button labels are expected in capitals although the entries are in mixed case; the
  // title keeps its own case.
  EXPECT_EQ(panel->txtBtnCancel->text(), "CANCELAR");
  EXPECT_EQ(panel->txtBtnDownload->text(), "DESCARGAR");
  EXPECT_EQ(panel->txtBtnCancelDownload->text(), "CANCELAR DESCARGA");
  EXPECT_EQ(panel->txtConfirmationTitle->text(), "Puedes descargar más fichas");
  EXPECT_EQ(panel->currentAssetsKeyForDownload(), "PREMIUM");

  world.RunFor(0.25);
  EXPECT_EQ(panel->state(), AssetsDownloaderController::State::Waiting);
  EXPECT_FALSE(panel->canvas->activeSelf());
  // The total is now 0.35 s, past the 0.3 s wait, while the 0.25 s before it fell short.
  world.RunFor(0.1);  // 0.3 s have passed
  EXPECT_EQ(panel->state(), AssetsDownloaderController::State::Confirming);
  EXPECT_TRUE(panel->canvas->activeSelf());
  EXPECT_TRUE(panel->panelConfirmation->activeSelf());
  EXPECT_FALSE(panel->panelDownload->activeSelf());
  EXPECT_EQ(panel->currentVisiblePanel(), panel->panelConfirmation.get());
  // Gives the opening animation time to end, at full scale.
  world.RunFor(0.4);
  EXPECT_FLOAT_EQ(panel->panelConfirmation->rect().localScale.x, 1.0f);

  // Two quick taps: one download.
  panel->ClickDownload();
  panel->ClickDownload();
  // The first tap blocks the buttons, so the second does nothing. They are free again once the
  // download panel is shown.
  EXPECT_TRUE(panel->blockedButtons());
  world.RunFor(0.32);
  EXPECT_EQ(panel->state(), AssetsDownloaderController::State::Downloading);
  EXPECT_FALSE(panel->blockedButtons());
  EXPECT_FALSE(panel->panelConfirmation->activeSelf());
  EXPECT_TRUE(panel->panelDownload->activeSelf());
  EXPECT_TRUE(panel->downloadProgress->activeSelf());
  EXPECT_FLOAT_EQ(panel->progress(), 0.0f);

  // The folder download ends within the first poll: a full bar for 1 s, then the report.
  world.RunFor(0.7);
  EXPECT_FLOAT_EQ(panel->progress(), 1.0f);
  EXPECT_FLOAT_EQ(panel->imgLoadProgress->fillAmount(), 1.0f);
  EXPECT_EQ(raised, 0);
  // The report is due between 1.6 s (0.7 + 0.9) and 1.7 s after the download state was checked.
  // With the 1 s hold, that puts the full bar at roughly 0.6 to 0.7 s.
  world.RunFor(0.9);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(Panel()->state(), AssetsDownloaderController::State::Downloading);
  world.RunFor(0.1);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(manager->ArePremiumAssetsDownloaded());
  EXPECT_EQ(log.CountExact("Assets premium marcados como descargados"), 1);
  EXPECT_EQ(panel->state(), AssetsDownloaderController::State::Closing);
  // The panel destroys itself after closing, so from here on the old pointer may not be used.
  world.RunFor(0.6);
  EXPECT_EQ(Panel(), nullptr);
  // Still one event, which also shows that the double tap did not start a second download.
  EXPECT_EQ(raised, 1);
  // Nothing is left to fetch because the files are now in the cache.
  EXPECT_EQ(Catalogue().DownloadSizeOf("PREMIUM"), 0u);
}

// Refusing the download closes the panel 0.5 s later: it is still there after 0.45 s and gone
// after 0.55 s. The premium files stay undownloaded.
TEST_F(AssetsManagerTest, CancellingTheConfirmationClosesHalfASecondLaterWithoutEvent) {
  SetUpManagers();
  world.Step();
  int raised = 0;
  manager->eventOnPremiumAssetsDownloaded.AddListener([&] { ++raised; });
  manager->DownloadPremiumAssets();
  world.RunFor(0.35);
  AssetsDownloaderController* panel = Panel();
  ASSERT_EQ(panel->state(), AssetsDownloaderController::State::Confirming);
  panel->ClickNo();
  panel->ClickDownload();  // ignored: the panel is already closing
  world.RunFor(0.45);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Panel()->canvas->activeSelf());
  world.RunFor(0.1);
  EXPECT_EQ(Panel(), nullptr);
  // In the successful path the report came about 2 s after the tap (0.32 + 0.7 + 0.9 + 0.1), so 3
  // s more would reveal a download started by the ignored tap.
  world.RunFor(3);
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(manager->ArePremiumAssetsDownloaded());
  EXPECT_GT(Catalogue().DownloadSizeOf("PREMIUM"), 0u);
}

TEST_F(AssetsManagerTest, CancellingDuringTheDownloadRaisesNoEvent) {
  // At 4 bytes per poll the copy cannot end within the times used here, which leaves a download to
  // cancel midway.
  SetUpManagers(4);
  world.Step();
  int raised = 0;
  manager->eventOnPremiumAssetsDownloaded.AddListener([&] { ++raised; });
  manager->DownloadPremiumAssets();
  world.RunFor(0.35);
  AssetsDownloaderController* panel = Panel();
  panel->ClickDownload();
  world.RunFor(1.6);  // the download runs for several polls
  ASSERT_EQ(panel->state(), AssetsDownloaderController::State::Downloading);
  // Strictly between empty and full: the copy has begun and has not ended, so the cancel below
  // really interrupts it.
  EXPECT_GT(panel->progress(), 0.0f);
  EXPECT_LT(panel->progress(), 1.0f);
  panel->ClickCancelDownload();
  // A second tap on cancel has to be harmless while the panel closes.
  panel->ClickCancelDownload();
  world.RunFor(0.6);
  EXPECT_EQ(Panel(), nullptr);
  // A long wait, so that a completion arriving late from the cancelled copy would be noticed.
  world.RunFor(10);
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(manager->ArePremiumAssetsDownloaded());
}

// A failed download goes through the same steps as a good one, with a full bar, a report and a
// close, but raises no premium event and does not mark the assets as downloaded.
TEST_F(AssetsManagerTest, AFailedDownloadFillsTheBarReportsAndLeavesTheStateAlone) {
  SetUpManagers();
  world.Step();
  // The file goes only after the step, when the size query has already answered; the manifest
  // still lists it, so its copy is what fails.
  std::filesystem::remove(source.FileOf("premium/p2"));
  int raised = 0;
  manager->eventOnPremiumAssetsDownloaded.AddListener([&] { ++raised; });
  bool reported = false;
  manager->DownloadPremiumAssets();
  AssetsDownloaderController* panel = Panel();
  engine::AsyncOperationHandle reportedHandle;
  // The listener keeps a copy of the handle so that its validity can be checked after the manager
  // has dealt with the completion.
  panel->eventOnDownloadCompleted.AddListener([&](const Tavol_Assets::AssetDownloadInfo& info) {
    reported = true;
    reportedHandle = info.asyncOperationHandle;
  });
  LogCapture log;
  world.RunFor(0.35);
  panel->ClickDownload();
  // Covers the roughly 2 s from tap to report measured in the successful test.
  world.RunFor(2.1);
  EXPECT_TRUE(reported);
  // One of four: only premium/p2 is missing, and the failure is counted per file.
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "No se ha podido descargar la etiqueta: PREMIUM (1 de 4 ficheros)"));
  EXPECT_FLOAT_EQ(panel->progress(), 1.0f);
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(manager->ArePremiumAssetsDownloaded());
  // Releasing the handle invalidates its copies too, so this copy shows that the manager released
  // it even though the download failed.
  EXPECT_FALSE(reportedHandle.IsValid());  // released by the manager
  world.RunFor(0.6);
  EXPECT_EQ(Panel(), nullptr);
}

}  // namespace
