/*
 * Runs the home screen: it fills the texts, applies the stored sound choice, marks the courses
 * with slots to reinforce and turns taps into scene changes. The screen starts two independent
 * tasks, one for texts and state and one for the music, and either may finish first. Course, robot
 * and login taps share a block flag, set before a delayed step and cleared when the target scene
 * does not exist or the gate is not passed. The login and school buttons read the app's connection
 * type at each refresh, so it must be up to date before the log-in and log-out handlers run.
 */
#include "app/account/Home_SC.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "app/account/ParentalController.h"
#include "app/account/SchoolConnectionController.h"
#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/ScreenKit.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/Utils.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotManager.h"
#include "app/server/ServerManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Home {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::AppConnectionType;

namespace {
// Without an AppManager the device counts as not connected, so callers need no null check of their
// own.
AppConnectionType ConnectionType() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  return app != nullptr ? app->ConnectionType : AppConnectionType::NO_CONNECTION;
}
// The text of a school year's name on its course button (Primero is 1, Sexto 6).
std::optional<LocalizedTextsDefinitions> CourseNameText(Tavol_Content::Curso curso) {
  using Id = LocalizedTextsDefinitions;
  // The order must follow the numbers of Curso, because the position in this table is the number
  // minus one.
  constexpr Id kNames[] = {Id::HOME_CURSO_PRIMERO, Id::HOME_CURSO_SEGUNDO, Id::HOME_CURSO_TERCERO,
                           Id::HOME_CURSO_CUARTO,  Id::HOME_CURSO_QUINTO,  Id::HOME_CURSO_SEXTO};
  const int index = static_cast<int>(curso) - 1;
  // Primero (1) gives index 0 and Sexto (6) gives index 5. A value of 0 or 7 gives -1 or 6, falls
  // outside the table and yields no text, so the caller leaves that label as it was.
  if (index < 0 || index >= static_cast<int>(std::size(kNames))) return std::nullopt;
  return kNames[index];
}
// A screen that is not in this build yet is not opened, so the home screen stays usable: false then.
bool GoTo(engine::World& world, const std::string& scene, float delay) {
  if (!world.HasScene(scene)) {
    engine::Log::Warning("ATENCION: [HOME_SC] La pantalla " + scene + " no existe todavia.");
    return false;
  }
  Tavol_Utils::GoToScene(world, scene, delay, "", true);
  return true;
}
// An expired image or a world without InterfaceArt leaves the picture unchanged.
void ApplyArt(engine::Image* image, const std::string& key) {
  if (image == nullptr) return;
  if (auto* art = Tavol_Utils::InterfaceArt::Of(image->gameObject().world())) art->Apply(*image, key);
}
}  // namespace

// --- BtnCursoController ---

void BtnCursoController::AddRefuerzoSlotIdForCurso(const std::string& slotId) {
  listSlotIdsWithRefuerzoForThisCurso.push_back(slotId);
  ShowRefuerzoIcon();
}

// Replaces whatever the caller's list held with a copy of this course's ids. The result is true
// only when there is at least one id.
bool BtnCursoController::HasSlotsWithRefuerzo(std::vector<std::string>& list) const {
  list = listSlotIdsWithRefuerzoForThisCurso;
  return !list.empty();
}

void BtnCursoController::ShowRefuerzoIcon() {
  if (engine::GameObject* icon = iconRefuerzo.get()) icon->SetActive(true);
}

void BtnCursoController::HideRefuerzoIcon() {
  if (engine::GameObject* icon = iconRefuerzo.get()) icon->SetActive(false);
}

// --- BtnRobotController ---

void BtnRobotController::Awake() {
  if (engine::Text* label = score.get()) {
    const auto* robots = Tavol_Robot::RobotManager::Instance();
    label->SetText(std::to_string(robots != nullptr ? robots->GetCurrentScore() : 0));
  }
}

// The down_ flag makes press and release a strict pair: a second Down without an Up would shift
// the score label again, and it would never return to its place.
void BtnRobotController::Down() {
  if (blockedButtons || down_) return;
  down_ = true;
  if (engine::GameObject* picture = robot.get()) picture->rect().localScale = {0.95f, 0.95f, 1};
  ApplyArt(imgCounter.get(), sprCounterDown);
  if (engine::Text* label = score.get()) {
    auto& at = label->gameObject().rect().anchoredPosition;
    // The label follows the pressed counter: from (10, 10) it goes to (12, 8), and Up adds the
    // opposite offset to bring it back to (10, 10). The two offsets must stay mirror images.
    at = at + engine::Vector2{2, -2};
  }
}

void BtnRobotController::Up() {
  // Only down_ is tested here, not blockedButtons: Click may have blocked the button in the
  // meantime, and the picture must still spring back.
  if (!down_) return;
  down_ = false;
  if (engine::GameObject* picture = robot.get()) picture->rect().localScale = {1, 1, 1};
  ApplyArt(imgCounter.get(), sprCounterUp);
  if (engine::Text* label = score.get()) {
    auto& at = label->gameObject().rect().anchoredPosition;
    at = at + engine::Vector2{-2, 2};
  }
}

void BtnRobotController::Click() {
  if (blockedButtons) return;
  // Set before the scene change is requested, so a second tap during the half-second delay does
  // nothing. It stays set when the change goes ahead, and Home_SC::ClickBtnRobot reads it
  // afterwards to learn the outcome.
  blockedButtons = true;
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
  if (!GoTo(world(), "Robot", 0.5f)) blockedButtons = false;
}

// --- BtnSchoolController ---

void BtnSchoolController::Start() {
  translations.Load(world(), "translations/home");
  // The lambda captures nothing and takes the button as a parameter, because a coroutine's
  // parameters are copied into its frame while the captures of a temporary lambda would be gone
  // after the first suspension.
  StartTask([](BtnSchoolController* self) -> engine::Task {
    co_await engine::WaitUntil([self] { return self->translations.Settled(); });
    self->OnUserInfoHasChanged();
  }(this));
}

void BtnSchoolController::OnEnable() {
  if (auto* users = Tavol_User::UserManager::Instance()) {
    // The callback holds a weak reference, so a notification that comes after the button is
    // destroyed finds null and does nothing. OnDisable drops the connection, and OnEnable makes a
    // new one each time.
    engine::WeakRef<BtnSchoolController> self(this);
    userConnection_ = users->onUserInfoChanged.Connect([self](const Tavol_User::UserInfo&) {
      if (BtnSchoolController* button = self.get()) button->OnUserInfoHasChanged();
    });
  }
}

void BtnSchoolController::OnDisable() { userConnection_.Disconnect(); }

// Runs on each user change and once more when the translations have settled, so a change that
// arrives before the texts does not leave the labels without their final wording.
void BtnSchoolController::OnUserInfoHasChanged() {
  const bool connected = ConnectionType() == AppConnectionType::CONNECTED_TO_SCHOOL;
  // The picture stands for what a tap will do, not for the present state: a connected device gets
  // the "desconectar" art, and the caption below follows the same rule.
  ApplyArt(image.get(), connected ? sprDisconnectedFromSchool : sprConnectedToSchool);
  if (engine::GameObject* icon = connectedIcon.get()) icon->SetActive(connected);
  if (engine::Text* label = txtBtnSchool.get())
    label->SetText(translations.Own(LocalizedTextsDefinitions::HOME_ESCUELA));
  if (engine::Text* label = txtConnectedOrDisconnected.get()) {
    // The text sits beside the school icon when it shows and in the middle of the button when it does not.
    const Tavol_Utils::kit::Place place = Tavol_Utils::kit::Stretch(connected ? 74 : 24, 24, 16, 8);
    // Connected, the first margin is 74 instead of 24, which leaves 50 units more for the icon.
    // Unconnected, both side margins are 24 and the text is centred. Only position and size are
    // copied, so the label keeps the anchors it was built with.
    label->gameObject().rect().anchoredPosition = place.position;
    label->gameObject().rect().sizeDelta = place.size;
    label->SetText(
        Tavol_UI::ToUpperSpanish(translations.Own(connected ? LocalizedTextsDefinitions::HOME_DESCONECTARSE
                                                            : LocalizedTextsDefinitions::HOME_CONECTARSE)));
  }
}

void BtnSchoolController::ClickBtnSchool() { StartTask(OpenPanelAfterDelay()); }

engine::Task BtnSchoolController::OpenPanelAfterDelay() {
  co_await engine::WaitForSeconds(0.3);
  // The panel is looked up after the wait, since it may have gone during the 0.3 seconds.
  if (SchoolConnectionController* panel = schoolConnectionController.get()) panel->Show();
}

// --- Home_SC ---

void Home_SC::Awake() {
  // A player assigned from outside wins; otherwise the AudioSource on this same object is used, if
  // there is one.
  if (!musicPlayer) musicPlayer = gameObject().GetComponent<engine::AudioSource>();
  GetRefuerzosFromServer();
}

void Home_SC::Start() {
  translations.Load(world(), kTranslationsKey);
  // The two tasks meet through ready_ and the player's clip. If the clip comes first, LoadMusic
  // does not play it and SetMusicState does. If the texts come first, PlayMusic finds no clip and
  // LoadMusic starts the music later.
  StartTask(StartScreen());
  StartTask(LoadMusic());
}

// Gives back the handle through which the music asset was loaded.
void Home_SC::OnDestroy() { music_.Release(); }

engine::Task Home_SC::StartScreen() {
  SetVersion();
  co_await engine::WaitUntil([this] { return translations.Settled(); });
  FillTexts();
  SetButtonLoginVisibility();
  SetMusicState();
  // Set last, and with no wait after SetMusicState, so LoadMusic can't slip in between the two and
  // miss the start of the music.
  ready_ = true;
}

engine::Task Home_SC::LoadMusic() {
  const auto* art = Tavol_Utils::InterfaceArt::Of(world());
  engine::AssetCatalogue* catalogue = art != nullptr ? art->Catalogue() : nullptr;
  if (catalogue == nullptr) co_return;
  // The manifest is only examined once the catalogue has left its Opening state.
  co_await engine::WaitUntil(
      [catalogue] { return catalogue->state() != engine::AssetCatalogue::State::Opening; });
  // A catalogue that did not open, or that has no home music, leaves the screen silent without an
  // error.
  if (catalogue->manifest() == nullptr || catalogue->manifest()->Find(kMusicKey) == nullptr) co_return;
  music_ = catalogue->LoadAssetAsync(kMusicKey);
  co_await engine::WaitUntil([this] { return music_.IsDone(); });
  // Fetched after the waits, because the player may have been destroyed while the asset was
  // loading.
  engine::AudioSource* player = musicPlayer.get();
  if (player == nullptr || !music_.Succeeded() || music_.Result() == nullptr) co_return;
  player->clip = music_.Result()->audioClip;
  player->loop = true;
  // soundOn is read now rather than at the start of the load, so a tap on the sound button during
  // loading is respected.
  if (soundOn && ready_) PlayMusic();
}

void Home_SC::FillTexts() {
  auto set = [](const engine::WeakRef<engine::Text>& label, const std::string& text) {
    if (engine::Text* target = label.get()) target->SetText(text);
  };
  set(txtCostume, translations.Own(LocalizedTextsDefinitions::HOME_PERFIL));
  set(txtRobot, translations.Own(LocalizedTextsDefinitions::HOME_ROBOT));
  SetLoginCaption();
  for (const auto& button : listButtonsCursoController) {
    if (const BtnCursoController* course = button.get()) {
      // A course number outside the name table leaves the label's text untouched.
      if (auto id = CourseNameText(course->curso)) set(course->txtCurso, translations.Own(*id));
    }
  }
}

void Home_SC::SetVersion() {
  engine::Text* version = txtVersionApp.get();
  if (version == nullptr) return;
#ifdef NDEBUG
  constexpr bool kDevelopmentBuild = false;
#else
  constexpr bool kDevelopmentBuild = true;
#endif
  // The label is shown only in builds without NDEBUG; release builds hide it and never set its
  // text.
  version->gameObject().SetActive(kDevelopmentBuild);
  if (kDevelopmentBuild) {
    const auto* app = Tavol_Utils::AppManager::Instance();
    version->SetText("v" + (app != nullptr ? app->GetVersion() : std::string()));
  }
}

void Home_SC::SetLoginCaption() {
  if (!translations.Settled()) return;  // FillTexts sets it once the texts are there
  if (engine::Text* caption = txtBtnSession.get()) {
    caption->SetText(Tavol_UI::ToUpperSpanish(
        translations.Own(ConnectionType() == AppConnectionType::REGISTERED_WITH_PARENTS
                             ? LocalizedTextsDefinitions::HOME_SESION
                             : LocalizedTextsDefinitions::HOME_INICIAR_SESION)));
  }
}

void Home_SC::SetButtonLoginVisibility() {
  if (engine::GameObject* login = btnLogin.get())
    login->SetActive(ConnectionType() != AppConnectionType::CONNECTED_TO_SCHOOL);
}

void Home_SC::SetMusicState() {
  // With nothing stored the default is 1, so the music is on at first use. Any stored value other
  // than 1 counts as off.
  soundOn = world().settings().GetInt(Tavol_Utils::Utils::kPlayerPrefKeySoundEnabled, 1) == 1;
  // The button shows the action on offer: the "off" picture while the sound is on. ClickBtnSound
  // keeps the same pairing.
  ApplyArt(imgBtnSound.get(), soundOn ? sprSoundOff : sprSoundOn);
  if (soundOn) {
    PlayMusic();
  } else {
    StopMusic();
  }
}

void Home_SC::ClickBtnSound() {
  soundOn = !soundOn;
  ApplyArt(imgBtnSound.get(), soundOn ? sprSoundOff : sprSoundOn);
  // Stored at once, so the next SetMusicState reads back the same choice: 1 for on, 0 for off.
  world().settings().SetInt(Tavol_Utils::Utils::kPlayerPrefKeySoundEnabled, soundOn ? 1 : 0);
  if (soundOn) {
    PlayMusic();
  } else {
    StopMusic();
  }
}

void Home_SC::PlayMusic() {
  engine::AudioSource* player = musicPlayer.get();
  // A missing clip is normal while LoadMusic is still running; that task calls this again when the
  // clip is in place.
  if (player != nullptr && player->clip != nullptr) player->Play();
}

void Home_SC::StopMusic() {
  if (engine::AudioSource* player = musicPlayer.get()) player->Stop();
}

void Home_SC::GetRefuerzosFromServer() {
  auto* server = Tavol_Server::ServerManager::Instance();
  const auto* users = Tavol_User::UserManager::Instance();
  // Only a device connected to a school asks for these slots, and only while online. In every
  // other case the buttons keep the marks they have.
  if (ConnectionType() != AppConnectionType::CONNECTED_TO_SCHOOL || server == nullptr ||
      !server->IsOnline() || users == nullptr) {
    return;
  }
  // The answer can arrive after the screen has been left, so the callback must not hold a plain
  // pointer to it.
  engine::WeakRef<Home_SC> self(this);
  server->GetRefuerzosForUser(
      users->Info.IdAtServer, [self](const Tavol_Server::ServerResponseRefuerzos& answer) {
        Home_SC* screen = self.get();
        if (screen == nullptr) return;
        if (answer.HasErrors()) {
          engine::Log::Error("[HOME_SC]ERROR: Se ha recibido un error al recuperar los slots de refuerzo: " +
                             answer.errorData->message);
          return;
        }
        if (!answer.listRefuerzosInfo.empty()) screen->SetRefuerzos(answer.listRefuerzosInfo);
      });
}

void Home_SC::SetRefuerzos(const std::vector<Tavol_Server::RefuerzoInfo>& listRefuerzos) {
  for (const auto& refuerzo : listRefuerzos) {
    for (const auto& ref : listButtonsCursoController) {
      BtnCursoController* button = ref.get();
      // The server's course number is compared with the enum's number, so an entry with curso 3
      // marks each button whose Curso has the value 3. An entry that matches no button is dropped.
      if (button != nullptr && static_cast<int>(button->GetCurso()) == refuerzo.curso) {
        button->AddRefuerzoSlotIdForCurso(refuerzo.slotId);
      }
    }
  }
}

void Home_SC::RemoveRefuerzos() {
  for (const auto& ref : listButtonsCursoController) {
    if (BtnCursoController* button = ref.get()) button->HideRefuerzoIcon();
  }
}

void Home_SC::DownloadPremiumAssets() {
  auto* assets = Tavol_Assets::AssetsManager::Instance();
  if (assets != nullptr && !assets->ArePremiumAssetsDownloaded()) assets->DownloadPremiumAssets();
}

void Home_SC::ClickBtnCurso(BtnCursoController& button) {
  if (blockedButtons) return;
  blockedButtons = true;
  // The robot button has its own flag, so it is blocked as well; otherwise it would still react to
  // presses while the scene changes.
  if (BtnRobotController* robot = btnRobotController.get()) robot->blockedButtons = true;
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
  // The chosen course is handed to the AppManager before the scene change is requested, and it
  // stays chosen even if that scene does not exist.
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->SetCurso(button.GetCurso());
  if (!GoTo(world(), "SlotSelection", 0.5f)) {
    blockedButtons = false;
    if (BtnRobotController* robot = btnRobotController.get()) robot->blockedButtons = false;
  }
}

void Home_SC::ClickBtnRobot() {
  if (blockedButtons) return;
  blockedButtons = true;
  if (BtnRobotController* robot = btnRobotController.get()) {
    robot->Click();
    // Click reports nothing directly: a flag that is clear again afterwards means that the scene
    // was not opened, so this screen's own block is lifted too.
    if (!robot->blockedButtons) blockedButtons = false;  // the robot screen is not in this build
  } else {
    if (!GoTo(world(), "Robot", 0.5f)) blockedButtons = false;
  }
}

void Home_SC::ClickBtnCostume() {
  if (blockedButtons) return;
  // The button's own scene change opens the costume screen; while it is not in the build, nothing blocks.
  blockedButtons = world().HasScene("Costume");
}

void Home_SC::ClickBtnLogin() {
  if (blockedButtons) return;
  // The block lasts through the delay and for as long as the gate is open; OnParentalCompleted
  // lifts it unless the login scene is on its way.
  blockedButtons = true;
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
  StartTask(OpenGateAfterDelay());
}

engine::Task Home_SC::OpenGateAfterDelay() {
  co_await engine::WaitForSeconds(0.3);
  if (Tavol_Utils::ParentalController* gate = parentalController.get()) {
    gate->ShowParental();
  } else {
    // With no gate to show, no completion can follow, so the block must be lifted here.
    blockedButtons = false;
  }
}

void Home_SC::OnParentalCompleted(bool success) {
  if (success) {
    if (!GoTo(world(), "Login", 0.8f)) blockedButtons = false;
  } else {
    blockedButtons = false;
  }
}

// Expects the connection type to be CONNECTED_TO_SCHOOL already: the request for slots returns
// early otherwise, and the login button would stay visible.
void Home_SC::OnStudentLogIn() {
  GetRefuerzosFromServer();
  DownloadPremiumAssets();
  SetButtonLoginVisibility();
  SetLoginCaption();  // a school connection replaces a parent account on the device
}

// The connection type must have left CONNECTED_TO_SCHOOL before this call, or the login button
// stays hidden.
void Home_SC::OnStudentLogOut() {
  RemoveRefuerzos();
  SetButtonLoginVisibility();
  SetLoginCaption();
}

}  // namespace Tavol_Home
