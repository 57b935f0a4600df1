/*
 * Drives the login screen's widgets and turns taps into events. On start it picks the logged-in or
 * logged-out container from what storage reports, then waits for the texts, fills the labels and
 * marks itself ready. Login and logout taps play a click, wait kDelayBeforeEvent and raise an
 * event; Login_SC does the work and calls back to switch containers, show messages or move the
 * spinner. Widgets are weak references, and a step whose widget is gone is skipped.
 */
#include "app/account/LoginView_SC.h"

#include "app/account/FlotanteForgotPasswordController.h"
#include "app/account/ParentalController.h"
#include "app/content/AssetsManager.h"
#include "app/core/MessagesController.h"
#include "app/core/SoundsManager.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/storage/StorageManager.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Login {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_UI::ToUpperSpanish;

namespace {
// An empty reference is skipped, so a scene built without some label can still use the rest of the
// screen.
void Set(const engine::WeakRef<engine::Text>& label, const std::string& text) {
  if (engine::Text* target = label.get()) target->SetText(text);
}
void SetActive(const engine::WeakRef<engine::GameObject>& object, bool active) {
  if (engine::GameObject* target = object.get()) target->SetActive(active);
}
void SetPlaceholder(const engine::WeakRef<engine::InputField>& field, const std::string& text) {
  if (engine::InputField* input = field.get()) {
    if (engine::Text* placeholder = input->placeholder.get()) placeholder->SetText(text);
  }
}
void Click() {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
}
}  // namespace

void LoginView_SC::Start() {
  translations.Load(world(), kTranslationsKey);
  StartTask(OpenScreen());
}

// The container is chosen before the wait, so the right half of the screen is up while the texts
// are still loading.
engine::Task LoginView_SC::OpenScreen() {
  std::string email;
  auto* storage = Tavol_Storage::StorageManager::Instance();
  if (storage != nullptr && storage->IsAnyUserLogged(email)) {
    ShowUserLoggedInScene(email);
  } else {
    ShowUserLoggedOutScene();
  }
  co_await engine::WaitUntil([this] { return translations.Settled(); });
  FillTexts();
  // Set after FillTexts, so a caller that sees ready() true also finds the labels filled.
  ready_ = true;
}

// Titles and buttons go through ToUpperSpanish, while the subtitle, reminder, support text and
// placeholders keep the case of the translation. txtUserEmail is left out because
// ShowUserLoggedInScene sets it, possibly before the texts arrive.
void LoginView_SC::FillTexts() {
  auto own = [this](LocalizedTextsDefinitions id) { return translations.Own(id); };
  Set(txtTitle, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_SESION)));
  Set(txtSubtitle, own(LocalizedTextsDefinitions::LOGIN_SUBTITULO));
  Set(txtInitSession, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_INICIAR_SESION)));
  SetPlaceholder(inputEmail, own(LocalizedTextsDefinitions::LOGIN_EMAIL) + "...");
  SetPlaceholder(inputPassword, own(LocalizedTextsDefinitions::LOGIN_PASSWORD) + "...");
  Set(txtForgotPassword, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_OLVIDADO_PASSWORD)));
  Set(txtBtnAccept, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_ACEPTAR)));
  Set(txtNoAccount, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_NO_TIENES_CUENTA)));
  Set(txtBtnRegister, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_REGISTRATE)));
  Set(txtLogoutTitle, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_SESION_INICIADA)));
  Set(txtBtnLogout, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_CERRAR_SESION)));
  Set(txtReminder, own(LocalizedTextsDefinitions::LOGIN_RECUERDA_CERRAR_SESION));
  Set(txtUsersSupport, own(LocalizedTextsDefinitions::LOGIN_ATENCION_USUARIO));
  // The change-password button carries the password's own word.
  Set(txtBtnChangePassword, ToUpperSpanish(own(LocalizedTextsDefinitions::LOGIN_PASSWORD)));
}

void LoginView_SC::ShowUserLoggedInScene(const std::string& email) {
  SetActive(containerLogin, false);
  SetActive(containerLogout, true);
  if (engine::Text* subtitle = txtSubtitle.get()) subtitle->gameObject().SetActive(false);
  Set(txtUserEmail, email);
}

void LoginView_SC::ShowUserLoggedOutScene() {
  SetActive(containerLogin, true);
  SetActive(containerLogout, false);
  if (engine::Text* subtitle = txtSubtitle.get()) subtitle->gameObject().SetActive(true);
  // Emptying both fields keeps the previous account's e-mail and password out of the form after a
  // logout.
  if (engine::InputField* field = inputEmail.get()) field->SetText("");
  if (engine::InputField* field = inputPassword.get()) field->SetText("");
}

std::string LoginView_SC::MessageTitle(TloginMessages messageType) const {
  switch (messageType) {
    case TloginMessages::LOGIN_SUCCESSFUL:
      return translations.Own(LocalizedTextsDefinitions::LOGIN_MESSAGE_LOGIN_CORRECTO);
    case TloginMessages::LOGIN_FAILED:
      return translations.Own(LocalizedTextsDefinitions::LOGIN_MESSAGE_IMPOSIBLE_LOGIN);
    case TloginMessages::WRONG_PASSWORD:
      return translations.Own(LocalizedTextsDefinitions::LOGIN_MESSAGE_CONTRASEÑA_INCORRECTA);
    case TloginMessages::WRONG_EMAIL:
      return translations.Own(LocalizedTextsDefinitions::LOGIN_MESSAGE_EMAIL_INCORRECTO);
  }
  return {};
}

// The title carries the whole message; the body is passed empty. A closable message gets one
// accept button, whose word comes from the global texts and not this screen's. The other kind gets
// no button, so the caller has to end it, for example with HideMessagesWithDelay.
void LoginView_SC::ShowMessage(TloginMessages messageType, bool canCloseMessage) {
  Tavol_UI::MessagesController* messages = messagesController.get();
  if (messages == nullptr) return;
  const std::string title = MessageTitle(messageType);
  if (canCloseMessage) {
    messages->ShowWithMessageAndButtons(
        title, "",
        {ToUpperSpanish(Tavol_Utils::ScreenTranslations::Global(LocalizedTextsDefinitions::VARIOS_ACEPTAR))},
        true);
  } else {
    messages->ShowWithMessage(title, "", false);
  }
}

void LoginView_SC::HideMessagesWithDelay(float delay) {
  if (Tavol_UI::MessagesController* messages = messagesController.get()) {
    if (messages->IsShown()) messages->HideMessageWithDelay(delay);
  }
}

void LoginView_SC::ShowSpinner() {
  if (auto* spinner = spinnerController.get())
    spinner->Show(Tavol_UI::SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT);
}

void LoginView_SC::HideSpinner() {
  if (auto* spinner = spinnerController.get()) spinner->Hide();
}

void LoginView_SC::DownloadPremiumAssets() {
  auto* assets = Tavol_Assets::AssetsManager::Instance();
  // With the content already present it returns before touching the messages, so a login success
  // message stays up until the user closes it.
  if (assets == nullptr || assets->ArePremiumAssetsDownloaded()) return;
  HideMessagesWithDelay(0);
  assets->DownloadPremiumAssets();
}

void LoginView_SC::ClickLogin() {
  Click();
  StartTask(RaiseAfterDelay(true));
}

void LoginView_SC::ClickLogout() {
  Click();
  StartTask(RaiseAfterDelay(false));
}

// The fields are read after the wait, so the event carries what they hold 0.3 s after the tap.
// Each tap starts its own task: two login taps 0.1 s apart raise eventOnLogin at 0.3 s and 0.4 s
// after the first, and Login_SC drops the second while it is busy. A missing field sends an empty
// string.
engine::Task LoginView_SC::RaiseAfterDelay(bool login) {
  co_await engine::WaitForSeconds(kDelayBeforeEvent);
  if (!login) {
    eventOnLogout.Invoke();
    co_return;
  }
  const engine::InputField* email = inputEmail.get();
  const engine::InputField* password = inputPassword.get();
  eventOnLogin.Invoke(email != nullptr ? email->text() : std::string(),
                      password != nullptr ? password->text() : std::string());
}

void LoginView_SC::ClickForgotPassword() {
  Click();
  if (FlotanteForgotPasswordController* panel = forgotPasswordController.get()) panel->Show();
}

// The view does not hear the outcome: Login_SC listens to the gate and opens the page when it
// reports success.
void LoginView_SC::ClickChangePassword() {
  Click();
  if (Tavol_Utils::ParentalController* gate = parentalController.get()) gate->ShowParental();
}

}  // namespace Tavol_Login
