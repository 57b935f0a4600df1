/*
 * Runs a registration from the form's press to the return home, and opens the privacy page once
 * the adult gate is passed. The form's event starts a server request behind a spinner; the answer
 * either shows a message that can be closed and frees the screen for another try, or stores the
 * account, marks the app as registered and goes home after a delay. Server answers and events come
 * back through weak references, since the screen may be gone by then. The busy_ flag spans the
 * whole registration, so a second press cannot start another.
 */
#include "app/account/Register_SC.h"

#include <exception>
#include <vector>

#include "app/account/AccountLinks.h"
#include "app/account/ParentalController.h"
#include "app/account/RegisterFormController.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "app/core/MessagesController.h"
#include "app/core/ScreenServices.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/protocol/ServerResponsesAccount.h"
#include "app/server/ServerManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Register {

using Tavol_Language::LocalizedTextsDefinitions;

void Register_SC::Start() {
  // Loads the same text set as the form, into this controller's own translations, so each of them
  // waits for its own copy to settle.
  translations.Load(world(), RegisterFormController::kTranslationsKey);
  engine::WeakRef<Register_SC> self(this);
  if (RegisterFormController* form = registerForm.get()) {
    // The connection is stored in a member so that it lasts after Start returns. A form or gate
    // that is missing at this point is not looked for again.
    registerConnection_ =
        form->onRegisterStarted.Connect([self](const std::string& email, const std::string& password) {
          if (Register_SC* screen = self.get()) screen->OnRegisterStarted(email, password);
        });
  }
  if (Tavol_Utils::ParentalController* gate = parentalController.get()) {
    gateConnection_ = gate->eventOnParentalCompleted.Connect([self](bool success) {
      if (Register_SC* screen = self.get()) screen->OnParentalCompleted(success);
    });
  }
  StartTask(FillTextsWhenReady());
}

engine::Task Register_SC::FillTextsWhenReady() {
  co_await engine::WaitUntil([this] { return translations.Settled(); });
  if (engine::Text* label = lblRegister.get())
    label->SetText(
        Tavol_UI::ToUpperSpanish(translations.Own(LocalizedTextsDefinitions::REGISTER_PADRES_MADRES)));
  if (engine::Text* label = lblDisclaimer.get())
    label->SetText(translations.Own(LocalizedTextsDefinitions::REGISTER_DISCLAIMER));
  engine::Image* notice = imgDataProtection.get();
  const auto* language = Tavol_Language::LanguageManager::Instance();
  if (notice != nullptr) {
    // Valencian has its own notice; every other language, and the case without a language manager,
    // gets the Spanish one.
    const bool valencian =
        language != nullptr && language->CurrentLanguage() == Tavol_Language::Language::Val;
    if (auto* art = Tavol_Utils::InterfaceArt::Of(world()))
      art->Apply(*notice, valencian ? sprDataProtection_VAL : sprDataProtection_ESP);
  }
}

std::string Register_SC::FailureTitle(std::int32_t serverCode) const {
  // One code has a sentence of its own: -7 says that the e-mail is in use. Any other value, such
  // as the -1 used for local failures, gives the general failure text.
  return translations.Own(serverCode == kServerCodeEmailAlreadyCreated
                              ? LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_EN_USO
                              : LocalizedTextsDefinitions::REGISTER_ERROR_IMPOSIBLE_REGISTRAR);
}

void Register_SC::ShowClosableMessage(const std::string& title) {
  if (Tavol_UI::MessagesController* messages = messagesController.get()) {
    messages->ShowWithMessageAndButtons(title, "",
                                        {Tavol_UI::ToUpperSpanish(Tavol_Utils::ScreenTranslations::Global(
                                            LocalizedTextsDefinitions::VARIOS_ACEPTAR))},
                                        true);
  }
}

void Register_SC::OnRegisterStarted(const std::string& email, const std::string& password) {
  // A press during a running request is dropped, not queued.
  if (busy_) return;
  busy_ = true;
  if (auto* spinner = spinnerController.get())
    spinner->Show(Tavol_UI::SpinnerController::SpinnerMode::WHITE_OPAQUE);
  auto* server = Tavol_Server::ServerManager::Instance();
  if (server == nullptr) {
    // Without a server the failure goes through the same completion method as a real answer, so
    // hiding the spinner, clearing busy_ and showing the message stay in one place. Its code -1
    // leads to the general text.
    OnRegisterCompleted(
        Tavol_Server::ServerResponseRegister(Tavol_Server::ServerResponseStatus::NETWORK_ERROR, -1, {}, {},
                                             {}, {}, {}, Tavol_Server::ServerErrorData(-1, "sin servidor")));
    return;
  }
  engine::WeakRef<Register_SC> self(this);
  // The answer may arrive after the screen has been destroyed; the weak reference then makes it a
  // no-op.
  server->Register(email, password, [self](const Tavol_Server::ServerResponseRegister& answer) {
    if (Register_SC* screen = self.get()) screen->OnRegisterCompleted(answer);
  });
}

void Register_SC::OnRegisterCompleted(const Tavol_Server::ServerResponseRegister& serverResponse) {
  if (auto* spinner = spinnerController.get()) spinner->Hide();
  if (serverResponse.HasErrors()) {
    // Cleared so that the parent can correct the form and press again.
    busy_ = false;
    ShowClosableMessage(FailureTitle(serverResponse.serverCode));
    return;
  }
  // The success message is put up before storing; if storing throws, the handler below shows the
  // failure message after it. On success busy_ is left true, so the form cannot send again during
  // the wait before Home.
  if (Tavol_UI::MessagesController* messages = messagesController.get())
    messages->ShowWithMessage(translations.Own(LocalizedTextsDefinitions::REGISTER_EXITO), "", false);
  auto* storage = Tavol_Storage::StorageManager::Instance();
  try {
    if (storage != nullptr) {
      storage->OnUserRegistered(serverResponse.userId, serverResponse.email, serverResponse.token,
                                serverResponse.dictPlayersInfo);
    }
  } catch (const std::exception& error) {
    // The account exists on the server but the device could not take it: the parent is told, the
    // device stays signed out and the form as it was (a login brings the account in later).
    engine::Log::Error(std::string("[Register_SC] ERROR: No se ha podido guardar la cuenta registrada: ") +
                       error.what());
    busy_ = false;
    ShowClosableMessage(FailureTitle(-1));
    return;
  }
  StartTask(GoHomeAfterDelay());
  // Reached only when storing did not throw, so a failed save leaves the connection type as it
  // was.
  if (auto* app = Tavol_Utils::AppManager::Instance())
    app->ConnectionType = Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS;
}

engine::Task Register_SC::GoHomeAfterDelay() {
  // The wait is the screen's own, so it also holds where no scene manager fades (tests).
  co_await engine::WaitForSeconds(kDelayBeforeHome);
  Tavol_Utils::GoToScene(world(), "Home", 0, "", true);
}

void Register_SC::ClickBtnPrivacyPolitic() {
  // The page is not opened here: the gate answers later through its event, which leads to
  // OnParentalCompleted.
  if (Tavol_Utils::ParentalController* gate = parentalController.get()) gate->ShowParental();
}

void Register_SC::OnParentalCompleted(bool success) {
  // A wrong picture or any other false answer opens nothing.
  if (success) StartTask(OpenPrivacyPage());
}

engine::Task Register_SC::OpenPrivacyPage() {
  co_await engine::WaitForSeconds(kDelayBeforeWebPage);
  Tavol_Home::OpenServerPage(world(), urlZorvelPrivacyPolitic);
}

}  // namespace Tavol_Register
