/*
 * Drives the shared interface pieces (message box, spinner, scale effects, scene button and link
 * button) in small worlds built by hand. Time moves only through Step and RunFor with a fixed
 * frame, so each animation can be checked at a known moment, usually a couple of frames either
 * side of a boundary. Tests that use the scene loader or the language manager reset those
 * singletons first and last, since their instances outlive a single world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/LanguageManager.h"
#include "app/core/MessagesController.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/UI_Effects.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace {

using engine::GameObject;
using engine::World;
using Tavol_UI::MessagesController;
using Tavol_UI::SpinnerController;
using Tavol_UI::TAnimationEase;
using Tavol_UI::UI_Effects;

// One frame at 60 per second; the timing margins below are written as multiples of it.
constexpr double kDt = 1.0 / 60.0;

// Builds the message box's object tree by hand and wires every reference that the controller
// needs. Messages carries the controller and stays active, while Panel below it is what gets shown
// and hidden. A full-size background button and the box with its texts and buttons are siblings
// under Panel, so the box can scale alone.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    World::BuildScope scope(world_);
    GameObject& root = world_.CreateObject("Messages");
    panel_ = &world_.CreateObject("Panel", &root);
    GameObject& backgroundObject = world_.CreateObject("Background", panel_);
    backgroundObject.AddComponent<engine::Image>();
    auto& background = backgroundObject.AddComponent<engine::Button>();
    GameObject& boxObject = world_.CreateObject("Box", panel_);
    title_ = &world_.CreateObject("Title", &boxObject);
    description_ = &world_.CreateObject("Description", &boxObject);
    buttons_ = &world_.CreateObject("Buttons", &boxObject);
    ok_ = &AddButton(*buttons_, "Ok");
    cancel_ = &AddButton(*buttons_, "Cancel");
    box_ = &boxObject.AddComponent<UI_Effects>();
    messages_ = &root.AddComponent<MessagesController>();
    messages_->panel = panel_;
    messages_->box = box_;
    messages_->title = &title_->AddComponent<engine::Text>();
    messages_->description = &description_->AddComponent<engine::Text>();
    messages_->buttons = buttons_;
    messages_->btnOk = ok_;
    messages_->btnCancel = cancel_;
    messages_->txtOk = ok_->gameObject().GetComponentInChildren<engine::Text>();
    messages_->txtCancel = cancel_->gameObject().GetComponentInChildren<engine::Text>();
    messages_->background = &background;
    background_ = &background;
    // Hidden before any test starts, so a panel found active later was shown by the controller.
    panel_->SetActive(false);
    // The connection is kept in a member so that hides are counted for the whole life of the
    // fixture.
    hides_ = messages_->eventOnHide.Connect([this] { ++hideCount_; });
  }

  engine::Button& AddButton(GameObject& parent, const char* name) {
    GameObject& object = world_.CreateObject(name, &parent);
    object.AddComponent<engine::Image>();
    auto& button = object.AddComponent<engine::Button>();
    // The text sits on a child object, which is why the fixture and Shown look labels up with
    // GetComponentInChildren.
    world_.CreateObject("Label", &object).AddComponent<engine::Text>();
    return button;
  }
  static std::string Shown(const GameObject* object) {
    const auto* text = object->GetComponentInChildren<engine::Text>();
    // The marker tells an object without any text component apart from one whose text is empty.
    return text != nullptr ? text->text() : "(none)";
  }

  World world_;
  GameObject* panel_ = nullptr;
  GameObject* title_ = nullptr;
  GameObject* description_ = nullptr;
  GameObject* buttons_ = nullptr;
  engine::Button* ok_ = nullptr;
  engine::Button* cancel_ = nullptr;
  engine::Button* background_ = nullptr;
  UI_Effects* box_ = nullptr;
  MessagesController* messages_ = nullptr;
  int hideCount_ = 0;
  engine::EventConnection hides_;
};

TEST_F(MessagesTest, ButtonLabelsFallBackToOkAndNo) {
  struct Case {
    std::vector<std::string> labels;
    std::string ok;
    std::string cancel;
  };
  // Labels are taken by position: the first is OK, the second cancel, further ones are ignored. A
  // missing one falls back, so {"Borrar"} gives "Borrar" and "NO".
  const Case cases[] = {{{}, "OK", "NO"},
                        {{"Borrar"}, "Borrar", "NO"},
                        {{"Sí", "Cancelar"}, "Sí", "Cancelar"},
                        {{"Sí", "No quiero", "Extra"}, "Sí", "No quiero"}};
  for (const Case& c : cases) {
    messages_->ShowWithMessageAndButtons("Título", "Texto", c.labels, true);
    EXPECT_EQ(messages_->okLabel(), c.ok);
    EXPECT_EQ(messages_->cancelLabel(), c.cancel);
    EXPECT_EQ(Shown(&ok_->gameObject()), c.ok);
    EXPECT_EQ(Shown(&cancel_->gameObject()), c.cancel);
    EXPECT_TRUE(buttons_->activeSelf());
  }
  // Shown over the previous message, whose buttons were active, so the controller has to switch
  // them off itself.
  messages_->ShowWithMessage("Título", "", false);
  EXPECT_FALSE(buttons_->activeSelf());
  EXPECT_TRUE(title_->activeSelf());
  EXPECT_EQ(Shown(title_), "Título");
  EXPECT_FALSE(description_->activeSelf());  // an empty text is hidden
}

TEST_F(MessagesTest, ShowsGrowingAndHidesInItsSteps) {
  messages_->ShowWithMessageAndButtons("Hola", "Mundo", {"Vale"}, true);
  EXPECT_TRUE(panel_->activeSelf());
  // The box is at zero as soon as the call returns, before any frame has run, so it cannot flash
  // at full size.
  EXPECT_FLOAT_EQ(box_->rect().localScale.x, 0.0f);
  world_.RunFor(0.1, kDt);
  // Growing takes 0.2 s, so 0.1 s is halfway, at about 0.5; the tolerance covers the frame steps.
  EXPECT_NEAR(box_->rect().localScale.x, 0.5f, 0.05f);
  // Two frames past the end of the growth, so rounding in the frame count cannot leave it
  // unfinished.
  world_.RunFor(0.1 + 2 * kDt, kDt);
  EXPECT_FLOAT_EQ(box_->rect().localScale.x, 1.0f);

  int okClicks = 0;
  auto ok = messages_->eventOnBtnOkClicked.Connect([&] { ++okClicks; });
  ok_->Click();  // the panel's own OK button
  EXPECT_EQ(okClicks, 1);
  // 0.2 s wait, then a 0.15 s shrink and 0.3 s more before the panel goes.
  world_.RunFor(0.2 + 0.3 - 2 * kDt, kDt);
  EXPECT_TRUE(panel_->activeSelf());
  EXPECT_FLOAT_EQ(box_->rect().localScale.x, 0.0f);
  EXPECT_EQ(hideCount_, 0);
  // Four frames lead from two before the 0.5 s mark to two after it, where the panel goes and the
  // event is raised once.
  world_.RunFor(4 * kDt, kDt);
  EXPECT_FALSE(panel_->activeSelf());
  EXPECT_EQ(hideCount_, 1);
}

TEST_F(MessagesTest, BackgroundClosesOnlyWhenAllowed) {
  messages_->ShowWithMessage("Aviso", "No se cierra", false);
  background_->Click();
  // Two seconds are far more than the 0.5 s a close takes, so a panel still active was really kept
  // open and is not just late.
  world_.RunFor(2.0, kDt);
  EXPECT_TRUE(panel_->activeSelf());
  EXPECT_EQ(hideCount_, 0);

  // Replaces the message that is still open; the new call's flag must win over the earlier
  // refusal.
  messages_->ShowWithMessage("Aviso", "Se cierra", true);
  background_->Click();
  world_.RunFor(2.0, kDt);
  EXPECT_FALSE(panel_->activeSelf());
  EXPECT_EQ(hideCount_, 1);
}

TEST(SpinnerTest, SecondShowKeepsTheFirstModeAndTurnsClockwise) {
  World world;
  GameObject& root = world.CreateObject("Spinner");
  GameObject& panel = world.CreateObject("Panel", &root);
  auto& background = panel.AddComponent<engine::Image>();
  GameObject& picture = world.CreateObject("Picture", &panel);
  panel.SetActive(false);
  auto& spinner = root.AddComponent<SpinnerController>();
  spinner.panel = &background;
  spinner.spinner = &picture;

  spinner.Show(SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT);
  // Shown again without a Hide in between: the spinner is already up, so this mode must be
  // ignored.
  spinner.Show(SpinnerController::SpinnerMode::TRANSPARENT);
  EXPECT_EQ(spinner.mode(), SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT);
  EXPECT_FLOAT_EQ(spinner.backgroundColor().a, 0.6f);
  EXPECT_EQ(background.color, (engine::Color{1, 1, 1, 0.6f}));
  EXPECT_TRUE(panel.activeSelf());
  world.RunFor(1.5, kDt);
  // -150 degrees in 1.5 s is 100 degrees per second, negative being clockwise. One frame turns
  // about 1.67 degrees, so the 0.5 tolerance would catch a missing or extra frame.
  EXPECT_NEAR(picture.rect().rotation, -150.0f, 0.5f);

  spinner.Hide();
  EXPECT_FALSE(panel.activeSelf());
  // The angle is remembered to prove that a hidden spinner stops turning, not merely that it is
  // out of sight.
  const float stopped = picture.rect().rotation;
  world.RunFor(1.0, kDt);
  EXPECT_FLOAT_EQ(picture.rect().rotation, stopped);

  struct Case {
    SpinnerController::SpinnerMode mode;
    float alpha;
  };
  for (const Case& c : {Case{SpinnerController::SpinnerMode::WHITE_OPAQUE, 1.0f},
                        Case{SpinnerController::SpinnerMode::TRANSPARENT, 0.0f}}) {
    spinner.Show(c.mode);
    EXPECT_EQ(spinner.backgroundColor(), (engine::Color{1, 1, 1, c.alpha}));
    // Hiding between the cases is what allows the next Show to take its own mode.
    spinner.Hide();
  }
}

TEST(UiEffectsTest, PulseGoesBackAndForthUntilStopped) {
  World world;
  GameObject& object = world.CreateObject("Pulse");
  auto& effects = object.AddComponent<UI_Effects>();
  // Each leg lasts 0.5 s and runs between 1 and 1.2: the peak comes at 0.5 s, the rest size at 1.0
  // s, and 1.25 s is halfway up again, 1 + 0.2 / 2 = 1.1. The depth scale stays at 1 throughout.
  effects.StartPulse(0.5f, 1.2f);
  world.RunFor(0.5, kDt);
  EXPECT_NEAR(object.rect().localScale.x, 1.2f, 0.01f);
  EXPECT_FLOAT_EQ(object.rect().localScale.z, 1.0f);
  world.RunFor(0.5, kDt);
  EXPECT_NEAR(object.rect().localScale.x, 1.0f, 0.01f);
  world.RunFor(0.25, kDt);
  EXPECT_NEAR(object.rect().localScale.x, 1.1f, 0.02f);
  // Stopped halfway up, so the final check shows that the scale returns to 1 instead of freezing
  // at 1.1.
  effects.StopPulse();
  EXPECT_FALSE(effects.IsPulsing());
  world.RunFor(1.0, kDt);
  EXPECT_FLOAT_EQ(object.rect().localScale.x, 1.0f);
}

TEST(UiEffectsTest, EaseCurvesStartAtZeroAndEndAtOne) {
  for (TAnimationEase ease : {TAnimationEase::LINEAR, TAnimationEase::BOUNCE, TAnimationEase::SPRING,
                              TAnimationEase::EASE_IN, TAnimationEase::EASE_OUT}) {
    EXPECT_NEAR(Tavol_UI::Ease(ease, 0.0f), 0.0f, 1e-5f) << static_cast<int>(ease);
    EXPECT_NEAR(Tavol_UI::Ease(ease, 1.0f), 1.0f, 1e-5f) << static_cast<int>(ease);
  }
  EXPECT_FLOAT_EQ(Tavol_UI::Ease(TAnimationEase::LINEAR, 0.3f), 0.3f);
  // At the midpoint an ease-in must lag behind the linear 0.5 and an ease-out must run ahead of
  // it; the exact curve is left open.
  EXPECT_LT(Tavol_UI::Ease(TAnimationEase::EASE_IN, 0.5f), 0.5f);
  EXPECT_GT(Tavol_UI::Ease(TAnimationEase::EASE_OUT, 0.5f), 0.5f);
}

// Taps twice within the button's 0.3 s wait and follows the change to its end. The counters in the
// scene builders show how often each scene was built, which the active scene's name alone would
// not tell.
TEST(GoToSceneButtonTest, DoubleTapOpensTheSceneOnce) {
  engine::Log::SetConsoleEnabled(false);
  Tavol_Utils::SceneLoadManager::ResetForTests();
  World world;
  int homeLoads = 0;
  int robotLoads = 0;
  world.RegisterScene("Home", [&](World& w) {
    ++homeLoads;
    GameObject& button = w.CreateObject("RobotButton");
    button.AddComponent<engine::Image>();
    button.AddComponent<engine::Button>();
    auto& goTo = button.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>();
    goTo.sceneName = "Robot";
  });
  world.RegisterScene("Robot", [&](World& w) {
    ++robotLoads;
    w.CreateObject("RobotScreen");
  });
  GameObject& loaderObject = world.CreateObject("SceneLoadManager");
  auto& loader = loaderObject.AddComponent<Tavol_Utils::SceneLoadManager>();
  // The loader has to outlive the Home scene, because it carries the change from there to Robot.
  world.DontDestroyOnLoad(loaderObject);
  world.LoadScene("Home");
  world.RunFor(0.5, kDt);

  auto* button = world.Find("RobotButton")->GetComponent<Tavol_Utils::UI_OnClick_GoToScene>();
  int before = 0;
  // Connected only after Home has been built, since the button does not exist until then.
  auto connection = button->OnBeforeSceneChanges.Connect([&] { ++before; });
  engine::Button* tapped = world.Find("RobotButton")->GetComponent<engine::Button>();
  tapped->Click();
  world.RunFor(0.1, kDt);
  // Lands 0.1 s into the wait, while the first tap's task is pending; without the block it would
  // raise the event again and start a second change.
  tapped->Click();
  EXPECT_EQ(before, 1);
  // Together with the 0.1 s above this stops two frames before the wait ends, about 0.267 s after
  // the first tap.
  world.RunFor(0.3 - 0.1 - 2 * kDt, kDt);
  EXPECT_EQ(loader.CoverAlpha(), 0.0f);  // still in the 0.3 s wait
  world.RunFor(1.0, kDt);
  EXPECT_EQ(world.activeSceneName(), "Robot");
  EXPECT_EQ(robotLoads, 1);
  EXPECT_EQ(homeLoads, 1);
  // Once the change is done the loader remembers the scene that was left as the one to go back to.
  EXPECT_EQ(loader.backScene, "Home");
  Tavol_Utils::SceneLoadManager::ResetForTests();
}

TEST(LinkButtonTest, TwoQuickTapsOpenThePageOnceAndTheLabelIsUpperCase) {
  World world;
  // Addresses are only recorded, so the test can count them without opening a browser.
  world.platform().SetRecordUrlsOnly(true);
  Tavol_Language::LanguageManager::ResetForTests();
  GameObject& languageObject = world.CreateObject("LanguageManager");
  languageObject.AddComponent<Tavol_Language::LanguageManager>().listTranslations = {
      {Tavol_Language::LocalizedTextsDefinitions::VARIOS_POLITICA_PRIVACIDAD,
       {{Tavol_Language::Language::Esp, "Política de privacidad"}}}};
  GameObject& object = world.CreateObject("Privacy");
  object.AddComponent<engine::Image>();
  auto& button = object.AddComponent<engine::Button>();
  auto& label = world.CreateObject("Label", &object).AddComponent<engine::Text>();
  auto& link = object.AddComponent<Tavol_UI::UI_Button_GoToUrl>();
  link.url = "https://example.org/privacidad";
  // One step is enough for the link to look up its text and put it on the label in capitals.
  world.Step(kDt);
  EXPECT_EQ(label.text(), "POLÍTICA DE PRIVACIDAD");
  button.Click();
  world.RunFor(0.1, kDt);
  // The second tap comes 0.1 s after the first and must be swallowed; by 0.4 s the link accepts
  // taps again, which the direct OnClick below confirms with a second recorded address.
  button.Click();
  world.RunFor(0.3, kDt);
  EXPECT_EQ(world.platform().openedUrls(), std::vector<std::string>{"https://example.org/privacidad"});
  EXPECT_FALSE(link.blocked());
  link.OnClick();
  world.RunFor(0.4, kDt);
  EXPECT_EQ(world.platform().openedUrls().size(), 2u);
  // Accented letters, ñ and ü take more than one byte in UTF-8, so a byte-by-byte toupper would
  // leave them in lower case.
  EXPECT_EQ(Tavol_UI::ToUpperSpanish("política de privacidad, años, pingüino"),
            "POLÍTICA DE PRIVACIDAD, AÑOS, PINGÜINO");
  Tavol_Language::LanguageManager::ResetForTests();
}

}  // namespace
