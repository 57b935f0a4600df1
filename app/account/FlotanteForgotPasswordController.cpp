/*
 * Drives the forgotten-password panel as a small state machine. ShowScreen records the state in
 * `currentScreen` and sets texts and buttons to suit, and ClickAccept reads it back to choose
 * between sending the request and closing. From the request to its answer `busy_` is set, and both
 * buttons then do no more than sound the click. Widgets are held weakly and skipped when missing.
 */
#include "app/account/FlotanteForgotPasswordController.h"

#include "app/account/LoginView_SC.h"
#include "app/core/SoundsManager.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/UI_Effects.h"
#include "app/protocol/ServerResponse.h"
#include "app/server/ServerManager.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Login {

using Tavol_Language::LocalizedTextsDefinitions;

namespace {
void Set(const engine::WeakRef<engine::Text>& label, const std::string& text) {
  if (engine::Text* target = label.get()) target->SetText(text);
}
void Click() {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
}
}  // namespace

// Loads the login screen's texts, which ShowScreen reads, so Show has to wait until Start has run.
void FlotanteForgotPasswordController::Start() { translations.Load(world(), LoginView_SC::kTranslationsKey); }

void FlotanteForgotPasswordController::Show() {
  // Each opening starts afresh: the old address is cleared and the main screen set before the
  // panel appears, so an earlier result is not seen.
  if (engine::InputField* field = inputEmail.get()) field->SetText("");
  Set(txtAccept, Tavol_UI::ToUpperSpanish(
                     Tavol_Utils::ScreenTranslations::Global(LocalizedTextsDefinitions::VARIOS_ACEPTAR)));
  Set(txtCancel, Tavol_UI::ToUpperSpanish(
                     Tavol_Utils::ScreenTranslations::Global(LocalizedTextsDefinitions::VARIOS_CANCELAR)));
  ShowMainScreen();
  if (engine::GameObject* panel = panelContainer.get()) panel->SetActive(true);
  if (Tavol_UI::UI_Effects* effects = uiEffectsController.get())
    effects->ShowWithScale(kShowSeconds, Tavol_UI::TAnimationEase::EASE_OUT, 0);
}

bool FlotanteForgotPasswordController::IsShown() const {
  const engine::GameObject* panel = panelContainer.get();
  // Still true during the closing animation, as the panel is switched off only at its end.
  return panel != nullptr && panel->activeSelf();
}

void FlotanteForgotPasswordController::ShowScreen(TScreen screen) {
  currentScreen = screen;
  const bool main = screen == TScreen::MAIN;
  LocalizedTextsDefinitions title = LocalizedTextsDefinitions::LOGIN_HAS_OLVIDADO_PASSWORD;
  LocalizedTextsDefinitions subtitle = LocalizedTextsDefinitions::LOGIN_ESCRIBE_AQUI_TU_EMAIL;
  if (screen == TScreen::WRONG_EMAIL) {
    title = LocalizedTextsDefinitions::LOGIN_EMAIL_NO_REGISTRADO;
    subtitle = LocalizedTextsDefinitions::LOGIN_COMPRUEBA_EMAIL;
  } else if (screen == TScreen::PASSWORD_SENT) {
    title = LocalizedTextsDefinitions::LOGIN_TE_HEMOS_ENVIADO_NUEVA_PASSWORD;
    subtitle = LocalizedTextsDefinitions::LOGIN_CORREO_NO_DESEADO;
  }
  Set(txtTitleMain, translations.Own(title));
  Set(txtSubTitleMain, translations.Own(subtitle));
  if (engine::InputField* field = inputEmail.get()) field->gameObject().SetActive(main);
  if (engine::GameObject* cancel = buttonCancel.get()) cancel->SetActive(main);
  // Accept moves to the middle once cancel is hidden, and back to 190 when the main screen
  // returns.
  if (engine::GameObject* accept = buttonAccept.get())
    accept->rect().anchoredPosition.x = main ? kAcceptBesideCancelX : 0;
}

void FlotanteForgotPasswordController::ShowMainScreen() { ShowScreen(TScreen::MAIN); }
void FlotanteForgotPasswordController::ShowWrongEmailScreen() { ShowScreen(TScreen::WRONG_EMAIL); }
void FlotanteForgotPasswordController::ShowPasswordSentScreen() { ShowScreen(TScreen::PASSWORD_SENT); }

void FlotanteForgotPasswordController::ClickAccept() {
  Click();
  if (busy_) return;
  if (currentScreen == TScreen::MAIN) {
    ResetPassword();
  } else {
    Hide();
  }
}

void FlotanteForgotPasswordController::ClickCancel() {
  Click();
  if (busy_) return;
  Hide();
}

void FlotanteForgotPasswordController::ResetPassword() {
  const engine::InputField* field = inputEmail.get();
  const std::string email = field != nullptr ? field->text() : std::string();
  auto* server = Tavol_Server::ServerManager::Instance();
  // An empty address or an absent server manager ends on the wrong e-mail screen with no request
  // sent.
  if (email.empty() || server == nullptr) {
    ShowWrongEmailScreen();
    return;
  }
  // Set before the call, so an answer that arrives at once can still clear it.
  busy_ = true;
  if (auto* spinner = spinnerController.get())
    spinner->Show(Tavol_UI::SpinnerController::SpinnerMode::TRANSPARENT);
  // The answer may come after the screen is gone; the weak reference then yields null and the
  // callback stops.
  engine::WeakRef<FlotanteForgotPasswordController> self(this);
  server->ForgetPassword(email, [self](const Tavol_Server::ServerResponse& answer) {
    FlotanteForgotPasswordController* panel = self.get();
    if (panel == nullptr) return;
    if (answer.HasErrors()) {
      panel->ShowWrongEmailScreen();
    } else {
      panel->ShowPasswordSentScreen();
    }
    if (auto* spinner = panel->spinnerController.get()) spinner->Hide();
    panel->busy_ = false;
  });
}

void FlotanteForgotPasswordController::Hide() { StartTask(HideTask()); }

engine::Task FlotanteForgotPasswordController::HideTask() {
  if (Tavol_UI::UI_Effects* effects = uiEffectsController.get()) effects->HideWithScale(kHideSeconds, 0);
  // Waits as long as the animation takes, since switching the panel off sooner would cut it short.
  co_await engine::WaitForSeconds(kHideSeconds);
  if (engine::GameObject* panel = panelContainer.get()) panel->SetActive(false);
}

}  // namespace Tavol_Login
