/*
 * Builds and runs the screen shown when the game cannot start, with a title, an explanation, the
 * place concerned and a retry button. The scene builder and its component share one state object
 * holding the options, the current problem and the data folder's lock. A retry repeats the start
 * checks; a local catalogue that passes leads straight to the start scene, while one on a server
 * must first be opened by a probe. A failed check or probe stores the new problem in the state
 * before the panel is filled from it.
 */
#include "app/StartProblemScreen.h"

#include <utility>

#include "app/core/AppIdentity.h"
#include "app/core/BuiltInTexts.h"
#include "app/core/LanguageManager.h"
#include "app/core/ScreenKit.h"
#include "app/core/UI_Effects.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/platform/Settings.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {
namespace {

using Tavol_Language::LocalizedTextsDefinitions;

constexpr engine::Color kSky{0.55f, 0.80f, 0.97f, 1.0f};
constexpr engine::Color kPanelWhite{1.0f, 1.0f, 1.0f, 0.96f};
constexpr engine::Color kSoftInk{0.35f, 0.42f, 0.52f, 1.0f};
constexpr engine::Color kRetryBlue{0.27f, 0.53f, 0.87f, 1.0f};
constexpr float kRetryPopSeconds = 0.25f;

LocalizedTextsDefinitions DescriptionFor(StartProblem::Kind kind) {
  switch (kind) {
    case StartProblem::Kind::ContentMissing:
      return LocalizedTextsDefinitions::VARIOS_CONTENIDOS_NO_ENCONTRADOS;
    case StartProblem::Kind::ContentUnreadable:
      return LocalizedTextsDefinitions::VARIOS_CONTENIDOS_DANADOS;
    case StartProblem::Kind::DataFolderNotWritable:
      return LocalizedTextsDefinitions::VARIOS_CARPETA_DATOS_NO_ESCRIBIBLE;
    case StartProblem::Kind::ContentUnreachable:
      return LocalizedTextsDefinitions::VARIOS_CONTENIDOS_SIN_CONEXION;
    case StartProblem::Kind::DataFolderInUse:
      return LocalizedTextsDefinitions::VARIOS_CARPETA_DATOS_EN_USO;
  }
  // Reached only by a value outside the enumeration; the switch has no default case, so a compiler
  // can warn when a new kind is left out.
  return LocalizedTextsDefinitions::VARIOS_CONTENIDOS_NO_ENCONTRADOS;
}

// The language chosen on the command line, else the stored one, else Spanish (no language manager runs
// yet: it comes with the start screen).
Tavol_Language::Language ChosenLanguage(engine::World& world, const AppOptions& options) {
  if (options.language) return *options.language;
  if (const auto stored = world.settings().GetString(Tavol_Language::LanguageManager::kLanguageSettingKey)) {
    // A stored name that matches no language is ignored and falls through to Spanish.
    if (const auto language = Tavol_Language::LanguageFromName(*stored)) return *language;
  }
  return Tavol_Language::Language::Esp;
}

// Creates the label empty, since Show fills in the words once the language is known. Wrapping is
// on because translations and folder paths differ in length.
engine::Text& Label(engine::GameObject& parent, const std::string& name, const kit::Place& place, float size,
                    engine::Color color, bool bold) {
  auto& text = *kit::TextNode(&parent, name, place, "", size, color, bold).GetComponent<engine::Text>();
  text.SetWrap(true);
  return text;
}

void BuildStartProblem(engine::World& world, const std::shared_ptr<StartProblemState>& state) {
  using kit::At;
  using kit::Stretch;
  engine::GameObject& root = world.CreateObject(kSceneStartProblem);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_home", kSky, false, kit::ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->coverAspect = true;
  // The background hangs from the root and fills the whole canvas, while the panel sits under the
  // safe area and keeps clear of the screen's unusable edges.
  engine::GameObject& safe = kit::Node(&root, "SafeArea", Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();

  engine::GameObject& panel =
      kit::ImageNode(&safe, "Panel", At({0.5f, 0.5f}, {0, 0}, {900, 520}), "ui/panel_mensaje", kPanelWhite,
                     true, kit::ArtColour::Placeholder);
  panel.AddComponent<Tavol_UI::UI_Effects>();
  // The component goes on the root, not on the panel, so hiding the panel during a probe leaves
  // the object that runs the probe active.
  auto& screen = root.AddComponent<StartProblem_SC>();
  screen.state = state;
  screen.panel = &panel;
  // The texts are stacked from the panel's top edge: the title covers 36 to 106, the description
  // 120 to 290 and the location 296 to 340. The button starts at 384 (520 - 40 - 96), so a taller
  // text needs the others moved.
  screen.txtTitle =
      &Label(panel, "TxtTitle", At({0.5f, 1}, {0, -36}, {800, 70}, {0.5f, 1}), 48, kit::kInk, true);
  screen.txtDescription =
      &Label(panel, "TxtDescription", At({0.5f, 1}, {0, -120}, {800, 170}, {0.5f, 1}), 32, kit::kInk, false);
  screen.txtWhere =
      &Label(panel, "TxtWhere", At({0.5f, 1}, {0, -296}, {800, 44}, {0.5f, 1}), 22, kSoftInk, false);
  engine::GameObject& retry =
      kit::ButtonNode(&panel, "BtnRetry", At({0.5f, 0}, {0, 40}, {340, 96}, {0.5f, 0}),
                      "ui/btn_secundario_up", engine::Call(&screen, &StartProblem_SC::ClickRetry), true);
  retry.GetComponent<engine::Image>()->color = kRetryBlue;
  screen.txtRetry = &Label(retry, "TxtRetry", Stretch(24, 24, 14, 10), 36, kit::kWhite, true);
}

}  // namespace

// Fills the panel from the state, so the problem must be stored before the call; without one
// nothing changes. The panel is switched on first because a probe may have hidden it. The location
// is shown as given, untranslated.
void StartProblem_SC::Show() {
  if (!state || !state->problem) return;
  ShowPanel(true);
  const Tavol_Language::Language language = ChosenLanguage(world(), state->options);
  auto text = [language](LocalizedTextsDefinitions id) {
    return Tavol_Language::TextOrBuiltIn(id, language);
  };
  if (engine::Text* t = txtTitle.get())
    t->SetText(text(LocalizedTextsDefinitions::VARIOS_NO_SE_PUEDE_EMPEZAR));
  if (engine::Text* t = txtDescription.get()) t->SetText(text(DescriptionFor(state->problem->kind)));
  if (engine::Text* t = txtWhere.get()) t->SetText(state->problem->where);
  if (engine::Text* t = txtRetry.get()) t->SetText(text(LocalizedTextsDefinitions::VARIOS_REINTENTAR));
}

void StartProblem_SC::Start() {
  if (state && state->problem) {
    Show();
    return;
  }
  // With no problem recorded the scene serves as a waiting step, used to find out whether a remote
  // catalogue opens.
  StartOrProbe();
}

void StartProblem_SC::ShowPanel(bool shown) {
  if (engine::GameObject* shownPanel = panel.get()) shownPanel->SetActive(shown);
}

void StartProblem_SC::StartOrProbe() {
  if (state && IsRemoteCatalogue(state->options.contentLocation)) {
    ShowPanel(false);
    StartTask(ProbeRemoteCatalogue());
    return;
  }
  engine::Log::Info("[StartProblem_SC] El juego ya puede empezar.");
  world().LoadScene(startScene);
}

// Opens a temporary catalogue and waits until it leaves the Opening state. The state must exist,
// which StartOrProbe checks before starting this task. While probing_ is set, ClickRetry ignores
// taps, so two probes never overlap.
engine::Task StartProblem_SC::ProbeRemoteCatalogue() {
  probing_ = true;
  engine::AssetCatalogue::Options options;
  options.location = state->options.contentLocation;
  options.fetch.userAgent = kUserAgent;
  // The same cache as the game's catalogue, so a manifest kept by an earlier run opens it here too.
  auto probe = std::make_unique<engine::AssetCatalogue>(world(), std::move(options));
  engine::AssetCatalogue* opening = probe.get();
  co_await engine::WaitUntil(
      [opening] { return opening->state() != engine::AssetCatalogue::State::Opening; });
  const bool opened = probe->state() == engine::AssetCatalogue::State::Ready;
  // The result is read before the probe is destroyed, and the probe is gone before the start scene
  // is loaded and creates a catalogue of its own.
  probe.reset();
  probing_ = false;
  if (opened) {
    state->problem.reset();
    engine::Log::Info("[StartProblem_SC] El juego ya puede empezar.");
    world().LoadScene(startScene);
    co_return;
  }
  state->problem = StartProblem{StartProblem::Kind::ContentUnreachable, state->options.contentLocation,
                                "the content catalogue at " + state->options.contentLocation +
                                    " cannot be reached and no copy of it is kept"};
  engine::Log::Warning("[StartProblem_SC] ATENCION: El juego no puede empezar: " + state->problem->reason);
  Show();
  // Called after the panel is filled, and only for a problem found by the probe; a failed check in
  // ClickRetry does not report here.
  if (state->onProblemFound) state->onProblemFound();
}

void StartProblem_SC::ClickRetry() {
  if (!state || probing_) return;
  ++retries_;
  // Passing the state's own lock lets a lock already held be kept, and one gained on this retry
  // stays with the shared state.
  std::optional<StartProblem> found = CheckStart(state->options, nullptr, &state->dataFolderLock);
  if (!found) {
    // A catalogue on a server still counts as unreachable until it has opened.
    if (!IsRemoteCatalogue(state->options.contentLocation)) state->problem.reset();
    StartOrProbe();
    return;
  }
  // The kind may change between retries: once another copy of the game closes, DataFolderInUse can
  // give way to ContentMissing, because the folder is checked first.
  state->problem = std::move(found);
  engine::Log::Warning("[StartProblem_SC] ATENCION: El juego sigue sin poder empezar: " +
                       state->problem->reason);
  Show();
  // The panel pops in again, so a tap that changed nothing is still seen to have been taken.
  if (engine::GameObject* shown = panel.get()) {
    if (auto* effects = shown->GetComponent<Tavol_UI::UI_Effects>()) {
      effects->ShowWithScale(kRetryPopSeconds, Tavol_UI::TAnimationEase::EASE_OUT, 0);
    }
  }
}

// The builder captures the shared state, so the state does not depend on the scene's own objects
// to stay alive.
void RegisterStartProblemScene(engine::World& world, std::shared_ptr<StartProblemState> state) {
  world.RegisterScene(kSceneStartProblem,
                      [state = std::move(state)](engine::World& w) { BuildStartProblem(w, state); });
}

}  // namespace Tavol_Utils
