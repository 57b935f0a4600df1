#pragma once

#include <string>
#include <vector>

#include "app/content/ContentEnums.h"
#include "app/core/ScreenTranslations.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "engine/assets/AsyncOperationHandle.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {
class AudioSource;
class Image;
class Text;
}  // namespace engine

namespace Tavol_Utils {
class ParentalController;
}

namespace Tavol_Home {

class SchoolConnectionController;

// One course button of the home screen, with the mark of slots the school asks to reinforce.
class BtnCursoController : public engine::Behaviour {
 public:
  Tavol_Content::Curso curso = Tavol_Content::Curso::Primero;
  engine::WeakRef<engine::GameObject> iconRefuerzo;
  // The school year's name, in the current language (optional).
  engine::WeakRef<engine::Text> txtCurso;
  std::vector<std::string> listSlotIdsWithRefuerzoForThisCurso;

  void AddRefuerzoSlotIdForCurso(const std::string& slotId);
  bool HasSlotsWithRefuerzo(std::vector<std::string>& list) const;
  void ShowRefuerzoIcon();
  void HideRefuerzoIcon();
  Tavol_Content::Curso GetCurso() const { return curso; }
  std::string KindName() const override { return "BtnCursoController"; }
};

// The robot button: the robot and its score, pushed in while pressed.
class BtnRobotController : public engine::Behaviour {
 public:
  engine::WeakRef<engine::GameObject> robot;
  engine::WeakRef<engine::Image> imgCounter;
  engine::WeakRef<engine::Text> score;
  std::string sprCounterUp = "ui/contador";
  std::string sprCounterDown = "ui/contador";
  bool blockedButtons = false;

  void Click();
  void Down();
  void Up();
  std::string KindName() const override { return "BtnRobotController"; }

 protected:
  void Awake() override;

 private:
  bool down_ = false;
};

// The school button: its look and texts follow whether the device is connected to a school.
class BtnSchoolController : public engine::Behaviour {
 public:
  Tavol_Utils::ScreenTranslations translations;
  std::string sprConnectedToSchool = "ui/btn_escuela_conectar";
  std::string sprDisconnectedFromSchool = "ui/btn_escuela_desconectar";
  engine::WeakRef<engine::Text> txtBtnSchool;
  engine::WeakRef<engine::Text> txtConnectedOrDisconnected;
  engine::WeakRef<engine::GameObject> connectedIcon;
  engine::WeakRef<SchoolConnectionController> schoolConnectionController;
  engine::WeakRef<engine::Image> image;

  void ClickBtnSchool();
  void OnUserInfoHasChanged();
  std::string KindName() const override { return "BtnSchoolController"; }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Task OpenPanelAfterDelay();
  engine::EventConnection userConnection_;
};

// The home screen: courses, robot, costume, school and, behind the parental gate, the parent login.
class Home_SC : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/home";
  static constexpr const char* kMusicKey = "music/home";

  Tavol_Utils::ScreenTranslations translations;
  engine::WeakRef<engine::GameObject> btnLogin;
  engine::WeakRef<engine::Text> txtCostume;
  engine::WeakRef<engine::Text> txtRobot;
  engine::WeakRef<engine::Text> txtBtnSession;
  engine::WeakRef<engine::Image> imgBtnSound;
  std::string sprSoundOff = "ui/btn_sonido_off_up";
  std::string sprSoundOn = "ui/btn_sonido_on_up";
  engine::WeakRef<engine::Text> txtVersionApp;
  std::vector<engine::WeakRef<BtnCursoController>> listButtonsCursoController;
  engine::WeakRef<Tavol_Utils::ParentalController> parentalController;
  // The robot button: its taps come through ClickBtnRobot, so one guard covers every button.
  engine::WeakRef<BtnRobotController> btnRobotController;
  bool blockedButtons = false;
  bool soundOn = true;
  engine::WeakRef<engine::AudioSource> musicPlayer;

  void ClickBtnCurso(BtnCursoController& button);
  void ClickBtnSound();
  void ClickBtnCostume();
  void ClickBtnRobot();
  void ClickBtnLogin();
  void OnStudentLogIn();
  void OnStudentLogOut();
  void OnParentalCompleted(bool success);

  void GetRefuerzosFromServer();
  void SetRefuerzos(const std::vector<Tavol_Server::RefuerzoInfo>& listRefuerzos);
  void RemoveRefuerzos();
  void DownloadPremiumAssets();
  void SetVersion();
  void SetButtonLoginVisibility();
  // The login button's caption: "SESIÓN" while a parent account is on the device, else "INICIAR SESIÓN".
  void SetLoginCaption();
  void SetMusicState();
  void PlayMusic();
  void StopMusic();

  // The texts are in and the screen is ready for taps (for scripts and measures).
  bool ready() const { return ready_; }

  std::string KindName() const override { return "Home_SC"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Task StartScreen();
  engine::Task LoadMusic();
  engine::Task OpenGateAfterDelay();
  void FillTexts();

  engine::AsyncOperationHandle music_;
  bool ready_ = false;
};

}  // namespace Tavol_Home
