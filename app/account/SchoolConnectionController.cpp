/*
 * Connects the device to a school with a student code, or ends that connection, in one fading
 * panel with a connect, a disconnect and an error face. Show picks the face from the app's
 * connection type. Connecting makes two server calls in turn, the login and then the student's
 * data; only when both succeed are the settings and the connection type written and the login
 * event raised, and a failed call leads to the error face. blockedButtons keeps a second click
 * from starting more work, and choosing a face clears it; busy_ tells other code that work is
 * under way.
 */
#include "app/account/SchoolConnectionController.h"

#include <optional>

#include "app/core/AppManager.h"
#include "app/core/SoundsManager.h"
#include "app/core/SpinnerController.h"
#include "app/core/TextCase.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/Utils.h"
#include "app/players/UserManager.h"
#include "app/server/ServerManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Settings.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Home {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::AppConnectionType;

namespace {
void Click() {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
}
void Set(const engine::WeakRef<engine::Text>& label, const std::string& text) {
  if (engine::Text* target = label.get()) target->SetText(text);
}
AppConnectionType ConnectionType() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  return app != nullptr ? app->ConnectionType : AppConnectionType::NO_CONNECTION;
}
}  // namespace

void SchoolConnectionController::Start() {
  translations.Load(world(), kTranslationsKey);
  // The panel is passed as a parameter because a coroutine copies its parameters into its own
  // frame; a capture would live in the lambda, a temporary that is gone after this statement while
  // the task still waits.
  StartTask([](SchoolConnectionController* self) -> engine::Task {
    co_await engine::WaitUntil([self] { return self->translations.Settled(); });
    self->FillTexts();
  }(this));
}

void SchoolConnectionController::FillTexts() {
  using Tavol_UI::ToUpperSpanish;
  auto own = [this](LocalizedTextsDefinitions id) { return translations.Own(id); };
  auto global = [](LocalizedTextsDefinitions id) { return Tavol_Utils::ScreenTranslations::Global(id); };
  Set(lblConnect, own(LocalizedTextsDefinitions::SCHOOL_CONECTAR));
  Set(lblConnectMessage, own(LocalizedTextsDefinitions::SCHOOL_CODIGO_ALUMNO_EXPLICACION));
  Set(lblCode, ToUpperSpanish(own(LocalizedTextsDefinitions::SCHOOL_CODIGO_ALUMNO)));
  if (engine::InputField* field = inputCode.get()) {
    if (engine::Text* placeholder = field->placeholder.get()) {
      placeholder->SetText(own(LocalizedTextsDefinitions::SCHOOL_CODIGO_ALUMNO) + "...");
    }
  }
  Set(lblBtnConnect, ToUpperSpanish(global(LocalizedTextsDefinitions::VARIOS_ACEPTAR)));
  Set(lblBtnDisconnect, ToUpperSpanish(global(LocalizedTextsDefinitions::VARIOS_ACEPTAR)));
  Set(lblBtnCancelConnect, ToUpperSpanish(global(LocalizedTextsDefinitions::VARIOS_CANCELAR)));
  Set(lblBtnCancelDisconnect, ToUpperSpanish(global(LocalizedTextsDefinitions::VARIOS_CANCELAR)));
  Set(lblDisconnect, own(LocalizedTextsDefinitions::SCHOOL_DESCONECTAR));
  Set(lblCloseSession, own(LocalizedTextsDefinitions::SCHOOL_CERRAR_SESION));
  Set(lblError, own(LocalizedTextsDefinitions::SCHOOL_NO_CONECTA));
  Set(lblErrorMessage, own(LocalizedTextsDefinitions::SCHOOL_ERROR_MENSAJE));
  Set(lblBtnBack, ToUpperSpanish(own(LocalizedTextsDefinitions::SCHOOL_VOLVER)));
  Set(lblCodeErrors, own(LocalizedTextsDefinitions::SCHOOL_ERROR_CODIGO_ALUMNO_LONGITUD));
}

void SchoolConnectionController::Show() {
  blockedButtons = false;
  if (ConnectionType() == AppConnectionType::CONNECTED_TO_SCHOOL) {
    ShowDisconnectPanel();
  } else {
    ShowConnectPanel();
  }
  engine::CanvasGroup* group = canvas.get();
  if (group == nullptr) return;
  // A fade-out still running from an earlier close would deactivate the object when it completes,
  // so its tweens are stopped before the object is activated and faded in.
  world().tweens().KillAll(group->gameObject());
  group->alpha = 0;
  group->gameObject().SetActive(true);
  world().tweens().Alpha(*group, 1, kFadeSeconds);
}

void SchoolConnectionController::Hide() { StartTask(FadeOut(0)); }

// Finishes once the fade has started, not when it is over: the tween's completion deactivates the
// object, through a weak reference in case the object goes first. A delay of 0 skips the wait.
engine::Task SchoolConnectionController::FadeOut(float delay) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  engine::CanvasGroup* group = canvas.get();
  if (group == nullptr) co_return;
  engine::WeakRef<engine::GameObject> object(&group->gameObject());
  world().tweens().Alpha(*group, 0, kFadeSeconds).SetOnComplete([object] {
    if (engine::GameObject* target = object.get()) target->SetActive(false);
  });
}

// A null panel hides all three. The click lock is cleared here too, so every change of face
// accepts clicks again.
void SchoolConnectionController::ShowOnly(engine::GameObject* panel) {
  blockedButtons = false;
  for (engine::GameObject* each : {panelConnect.get(), panelDisconnect.get(), panelError.get()}) {
    if (each != nullptr) each->SetActive(each == panel);
  }
}

void SchoolConnectionController::ShowConnectPanel() {
  ShowOnly(panelConnect.get());
  if (engine::Text* errors = lblCodeErrors.get()) errors->gameObject().SetActive(false);
  if (engine::InputField* field = inputCode.get()) field->SetText("");
}

void SchoolConnectionController::ShowDisconnectPanel() {
  ShowOnly(panelDisconnect.get());
  const auto* users = Tavol_User::UserManager::Instance();
  const std::string idAtServer = users != nullptr ? users->Info.IdAtServer : std::string();
  const engine::Settings& settings = world().settings();
  const std::optional<std::string> code = settings.GetString(kSettingStudentCode);
  // The stored code counts only if it was saved with the current user's id. With ABCD1234 saved
  // for id 15, a user whose IdAtServer is 15 sees ABCD1234, while one with 16 sees 16.
  const bool codeOfThisConnection =
      code && !code->empty() && settings.GetString(kSettingStudentId) == idAtServer;
  // A connection made before the code was kept has only the server's id to show.
  Set(lblUsername, codeOfThisConnection ? *code : idAtServer);
}

void SchoolConnectionController::ShowErrorPanel() { ShowOnly(panelError.get()); }

bool SchoolConnectionController::IsAValidCode() const {
  const engine::InputField* field = inputCode.get();
  const std::string code = field != nullptr ? field->text() : std::string();
  // Counts 16-bit text units, not bytes: "ñandú123" has 8 units, though 10 bytes in UTF-8, and
  // just meets a minimum of 8. A negative minimum becomes 0 first, since the cast would turn -1
  // into a huge unsigned number that no code could reach.
  return Tavol_Utils::Utf16Length(code) >=
         static_cast<std::size_t>(std::max(0, minNumCharactersInStudentCode));
}

void SchoolConnectionController::ClickConnect() {
  Click();
  if (blockedButtons) return;
  if (engine::Text* errors = lblCodeErrors.get()) errors->gameObject().SetActive(false);
  if (!IsAValidCode()) {
    if (engine::Text* errors = lblCodeErrors.get()) {
      errors->SetText(translations.Own(LocalizedTextsDefinitions::SCHOOL_ERROR_CODIGO_ALUMNO_LONGITUD));
      errors->gameObject().SetActive(true);
    }
    return;
  }
  // Set before the call, because ConnectStudent can go straight to the error panel, which clears
  // the lock; set afterwards, it would leave that panel's back button dead.
  blockedButtons = true;
  ConnectStudent(inputCode.get()->text());
}

void SchoolConnectionController::ConnectStudent(const std::string& idStudent) {
  auto* server = Tavol_Server::ServerManager::Instance();
  if (server == nullptr) {
    ShowErrorPanel();
    return;
  }
  busy_ = true;
  if (auto* spinner = spinnerController.get())
    spinner->Show(Tavol_UI::SpinnerController::SpinnerMode::TRANSPARENT);
  engine::WeakRef<SchoolConnectionController> self(this);
  // Ends the busy state along with the spinner, so each way out of the replies calls it while the
  // panel lives. Once the panel is gone it does nothing.
  auto hideSpinner = [self] {
    if (SchoolConnectionController* panel = self.get()) {
      if (auto* spinner = panel->spinnerController.get()) spinner->Hide();
      panel->busy_ = false;
    }
  };
  server->LoginStudent(
      Tavol_UI::ToUpperSpanish(idStudent), Tavol_Utils::Utils::GetDeviceId(),
      [self, idStudent, hideSpinner](const Tavol_Server::ServerResponseLoginStudent& login) {
        SchoolConnectionController* panel = self.get();
        if (panel == nullptr) return;
        if (login.HasErrors()) {
          engine::Log::Error(
              "[SchoolConnectionController] Error: No se ha podido loguear al alumno con el codigo: " +
              idStudent + ". Info error: " + login.errorData->message);
          hideSpinner();
          panel->ShowErrorPanel();
          return;
        }
        engine::Log::Info("Usuario logueado: " + login.studentId);
        auto* again = Tavol_Server::ServerManager::Instance();
        if (again == nullptr) {
          hideSpinner();
          panel->ShowErrorPanel();
          return;
        }
        // Copied because the second reply may come when the first response, held here only by
        // reference, no longer exists.
        const std::string studentId = login.studentId;
        again->GetAllUserData(idStudent, [self, studentId, idStudent,
                                          hideSpinner](const Tavol_Server::ServerResponseAllUserData& data) {
          SchoolConnectionController* target = self.get();
          if (target == nullptr) return;
          if (data.HasErrors()) {
            engine::Log::Error(
                "[SchoolConectionController] ERROR: No se han recibido todos los datos del alumnos desde "
                "el server.");
            hideSpinner();
            target->ShowErrorPanel();
            return;
          }
          // The student's data, the settings and the connection type are written before the event,
          // so its listeners find the new state in place. busy_ is already false by then, but
          // blockedButtons stays set until the panel is shown again, which keeps clicks out during
          // the fade.
          if (auto* storage = Tavol_Storage::StorageManager::Instance())
            storage->OnStudentLogIn(studentId, data);
          engine::Settings& settings = target->world().settings();
          settings.SetString(kSettingStudentId, studentId);
          settings.SetString(kSettingStudentCode, Tavol_UI::ToUpperSpanish(idStudent));
          if (auto* app = Tavol_Utils::AppManager::Instance())
            app->ConnectionType = AppConnectionType::CONNECTED_TO_SCHOOL;
          hideSpinner();
          target->eventOnStudentLogIn.Invoke();
          target->StartTask(target->FadeOut(0.3f));
        });
      });
}

void SchoolConnectionController::ClickCancel() {
  Click();
  if (blockedButtons) return;
  blockedButtons = true;
  Hide();
}

void SchoolConnectionController::ClickDisconnect() {
  Click();
  if (blockedButtons) return;
  blockedButtons = true;
  StartTask(Disconnect());
}

// After a short wait the stored login, both settings and the connection type are cleared before
// the event, so listeners see a disconnected device. Unlike at login, busy_ is still true while
// they run. The final wait covers the delay before the fade, not the fade itself.
engine::Task SchoolConnectionController::Disconnect() {
  busy_ = true;
  co_await engine::WaitForSeconds(0.3);
  if (auto* storage = Tavol_Storage::StorageManager::Instance()) storage->OnStudentLogOut();
  world().settings().DeleteKey(kSettingStudentCode);
  world().settings().DeleteKey(kSettingStudentId);
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->ConnectionType = AppConnectionType::NO_CONNECTION;
  eventOnStudentLogOut.Invoke();
  busy_ = false;
  co_await FadeOut(0.3f);
}

void SchoolConnectionController::ClickBackFromErrorPanel() {
  Click();
  if (!blockedButtons) ShowConnectPanel();
}

}  // namespace Tavol_Home
