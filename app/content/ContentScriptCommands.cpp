/*
 * Steps a script can use to open the content download panel, wait on it and check its result.
 * RegisterContentScriptCommands pairs each command with an argument check and a handler. The
 * waiting handlers look at the world once per call and return Running until their condition holds
 * or ctx.Elapsed() passes the timeout. They look the panel up afresh on each call, so a panel
 * destroyed between calls is never used. What must survive between calls is kept in ctx.memory.
 */
#include "app/content/ContentScriptCommands.h"

#include <string>
#include <vector>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/AssetsManager.h"
#include "app/content/DownloadPanelResources.h"
#include "app/core/LanguageManager.h"
#include "engine/app/ScriptRunner.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/World.h"

namespace Tavol_Assets {
namespace {

using engine::ScriptContext;
using engine::ScriptStatus;

// Used when the timeout argument is left out; it is in the unit of ctx.Elapsed(), which it is
// compared with.
constexpr double kDefaultTimeout = 30;
// A card counts as fully shown once its grow-in has reached this scale.
constexpr float kShownScale = 0.999f;
// When nothing resolves at this path, ReadyToOpen takes it as no fade under way.
constexpr const char* kFadeCoverPath = "SceneLoadManager/FadeCover";

// The whole text must be the number: for "30s" stod stops after 2 of 3 characters, so the result
// is false although `value` already holds 30. Text with no number at all, or one out of range,
// makes stod throw and leaves `value` as it was.
bool ParseNumber(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// Checks that the argument at `index`, when present, is a number (a timeout or a fraction).
std::function<bool(const std::vector<std::string>&, std::string&)> NumberAt(std::size_t index) {
  // `index` is captured by value because the returned check outlives this call. A missing argument
  // passes, since Timeout then supplies the default.
  return [index](const std::vector<std::string>& args, std::string& error) {
    double value = 0;
    if (args.size() <= index || ParseNumber(args[index], value)) return true;
    error = "not a number: " + args[index];
    return false;
  };
}

// Ignores ParseNumber's result, relying on NumberAt having refused a malformed timeout before the
// handler runs.
double Timeout(const ScriptContext& ctx, std::size_t index) {
  double value = kDefaultTimeout;
  if (ctx.args.size() > index) ParseNumber(ctx.args[index], value);
  return value;
}

// A panel in its Closing state counts as none, so callers neither drive it nor mistake it for the
// one they asked for.
AssetsDownloaderController* OpenPanel(engine::World& world) {
  AssetsDownloaderController* panel = world.FindObjectOfType<AssetsDownloaderController>(true);
  if (panel != nullptr && panel->state() == AssetsDownloaderController::State::Closing) return nullptr;
  return panel;
}

// Only the x scale is compared: 0.99 is still growing, 0.9995 is shown. A destroyed card gives
// null and counts as not shown.
bool FullyShown(const engine::WeakRef<engine::GameObject>& card) {
  const engine::GameObject* object = card.get();
  return object != nullptr && object->activeInHierarchy() && object->rect().localScale.x >= kShownScale;
}

// What the panel needs before it opens: the asset manager with its size query sent, an open catalogue,
// the global texts, the panel's own texts, and no scene change under way or fading.
bool ReadyToOpen(engine::World& world, std::string& waitingFor) {
  // Tests run in order and the first one that fails names itself in `waitingFor`, which ends up in
  // the timeout message. The catalogue test needs the manager from the test before it.
  AssetsManager* manager = AssetsManager::Instance();
  if (manager == nullptr || !AssetsManager::IsInitialized()) {
    waitingFor = "the asset manager";
    return false;
  }
  const engine::AssetCatalogue* catalogue = manager->Catalogue();
  // Only Opening holds the step back; any other state of an existing catalogue passes.
  if (catalogue == nullptr || catalogue->state() == engine::AssetCatalogue::State::Opening) {
    waitingFor = "the catalogue";
    return false;
  }
  // A missing language manager does not block, and neither does a missing DownloadPanelResources
  // below; each is waited for only if it exists.
  if (const auto* language = Tavol_Language::LanguageManager::Instance();
      language != nullptr && !language->globalTableLoaded()) {
    waitingFor = "the global texts";
    return false;
  }
  if (const auto* resources = world.FindObjectOfType<DownloadPanelResources>(true);
      resources != nullptr && !resources->finished()) {
    waitingFor = "the panel's texts";
    return false;
  }
  // A scene change covers the screen (and takes every touch) while it fades.
  if (const engine::GameObject* cover = engine::ResolveScriptPath(world, kFadeCoverPath);
      cover != nullptr && cover->activeInHierarchy()) {
    waitingFor = "the scene fade";
    return false;
  }
  if (world.sceneLoadPending()) {
    waitingFor = "the scene change";
    return false;
  }
  return true;
}

// Works in two phases: wait for ReadyToOpen and ask for the panel once, then wait for its
// confirmation card. In both, success is tested before the timeout, so a condition met on the last
// call still counts.
ScriptStatus OpenDownloadPanel(ScriptContext& ctx) {
  const bool timedOut = ctx.Elapsed() > Timeout(ctx, 0);
  // memory: [1] once the panel has been asked for.
  if (ctx.memory.empty()) {
    std::string waitingFor;
    if (!ReadyToOpen(ctx.world, waitingFor)) {
      return timedOut ? ctx.Fail("timed out waiting for " + waitingFor) : ScriptStatus::Running;
    }
    // A screen may have opened one already; that one is the panel to drive.
    if (OpenPanel(ctx.world) == nullptr) AssetsManager::Instance()->DownloadPremiumAssets();
    // The panel must be findable as soon as DownloadPremiumAssets returns; otherwise the step
    // fails at once instead of waiting.
    if (OpenPanel(ctx.world) == nullptr) return ctx.Fail("AssetsManager opened no download panel");
    ctx.memory.push_back(1);
  }
  // With the request already recorded in memory, a missing panel here means it has gone or is
  // closing, so the step fails and does not ask for a second one.
  AssetsDownloaderController* panel = OpenPanel(ctx.world);
  if (panel == nullptr) return ctx.Fail("the download panel closed before its confirmation showed");
  if (panel->state() == AssetsDownloaderController::State::Confirming &&
      FullyShown(panel->panelConfirmation)) {
    return ScriptStatus::Done;
  }
  return timedOut ? ctx.Fail("timed out; the confirmation is not shown") : ScriptStatus::Running;
}

ScriptStatus WaitDownloadProgress(ScriptContext& ctx) {
  double wanted = 0;
  // args[0] is present and valid here: the command needs at least one argument and its check has
  // parsed it.
  ParseNumber(ctx.args[0], wanted);
  AssetsDownloaderController* panel = OpenPanel(ctx.world);
  // The small margin absorbs float rounding: 0.7 held as a float is about 0.69999999, just under
  // the 0.7 parsed as a double, and would otherwise miss its own target.
  if (panel != nullptr && panel->state() == AssetsDownloaderController::State::Downloading &&
      FullyShown(panel->panelDownload) && panel->progress() + 1e-6 >= wanted) {
    return ScriptStatus::Done;
  }
  if (ctx.Elapsed() > Timeout(ctx, 1)) {
    // A missing panel is reported only at the timeout, so this step may start before the panel
    // exists.
    if (panel == nullptr) return ctx.Fail("timed out; no download panel");
    return ctx.Fail("timed out; the bar is at " + std::to_string(panel->progress()));
  }
  return ScriptStatus::Running;
}

}  // namespace

void RegisterContentScriptCommands(engine::ScriptRunner& runner) {
  runner.Register(
      {"open-download-panel", "open-download-panel [TIMEOUT]", 0, 1, NumberAt(0), OpenDownloadPanel});
  runner.Register({"wait-download-progress", "wait-download-progress FRACTION [TIMEOUT]", 1, 2,
                   [](const std::vector<std::string>& args, std::string& error) {
                     double value = 0;
                     // The range is tested only after a successful parse, so "1.5" and "half" both
                     // get the same message.
                     if (!ParseNumber(args[0], value) || value < 0 || value > 1) {
                       error = "a fraction from 0 to 1: " + args[0];
                       return false;
                     }
                     return NumberAt(1)(args, error);
                   },
                   WaitDownloadProgress});
  runner.Register({"wait-download-panel-closed", "wait-download-panel-closed [TIMEOUT]", 0, 1, NumberAt(0),
                   [](ScriptContext& ctx) {
                     // Searches the world directly, not through OpenPanel, which would hide a
                     // closing panel and end the wait before it was gone.
                     if (ctx.world.FindObjectOfType<AssetsDownloaderController>(true) == nullptr) {
                       return ScriptStatus::Done;
                     }
                     return ctx.Elapsed() > Timeout(ctx, 0)
                                ? ctx.Fail("timed out; a download panel is still open")
                                : ScriptStatus::Running;
                   }});
  runner.Register({"expect-premium-downloaded", "expect-premium-downloaded yes|no", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     if (args[0] == "yes" || args[0] == "no") return true;
                     error = "yes or no";
                     return false;
                   },
                   [](ScriptContext& ctx) {
                     // Gives its verdict on the first call and never waits, so a script must first
                     // wait for the download to end.
                     const AssetsManager* manager = AssetsManager::Instance();
                     if (manager == nullptr) return ctx.Fail("no asset manager");
                     const bool expected = ctx.args[0] == "yes";
                     if (manager->ArePremiumAssetsDownloaded() == expected) return ScriptStatus::Done;
                     if (expected) {
                       return ctx.Fail("the premium group still has " +
                                       std::to_string(manager->downloadSizeForPremiumAssets) +
                                       " bytes to download");
                     }
                     return ctx.Fail("the premium group counts as downloaded");
                   }});
}

}  // namespace Tavol_Assets
