/*
 * Drives the real home scene with scripted clicks and world time, then checks what it opened,
 * stored or showed. The fixture loads the home scene and runs it for one second, so a test starts
 * with the screen ready. Clicks go through the scene's buttons or straight to a controller, and
 * the world must run afterwards wherever the effect is timed. GateTest builds on the same fixture
 * and replaces the gate's random source, which makes the picture order and the answer predictable.
 * The managers are process-wide instances, so they are reset before and after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/account/HomeScene.h"
#include "app/account/Home_SC.h"
#include "app/account/ParentalController.h"
#include "app/account/SchoolConnectionController.h"
#include "app/core/AppManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/Utils.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_Home::BtnCursoController;
using Tavol_Home::Home_SC;
using Tavol_Utils::ParentalController;

// The real home scene over an application manager and a scene manager; the scenes it leads to are
// stand-ins that count how often they were built.
class HomeTest : public ::testing::Test {
 protected:
  HomeTest() {
    engine::Log::SetConsoleEnabled(false);
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
    for (const char* name : {"SlotSelection", "Robot", "Login", "Costume"}) {
      world.RegisterScene(name, [this, name = std::string(name)](engine::World& w) {
        ++opened[name];
        w.CreateObject(name + "Screen");
      });
    }
    Tavol_Home::RegisterHomeScene(world);
    {
      engine::World::BuildScope scope(world);
      engine::GameObject& app = world.CreateObject("AppManager");
      app.AddComponent<Tavol_Utils::AppManager>();
      world.DontDestroyOnLoad(app);
      world.DontDestroyOnLoad(Tavol_Utils::SceneLoadManager::Create(world).gameObject());
    }
    world.LoadScene("Home");
    world.RunFor(1.0);
    home = world.FindObjectOfType<Home_SC>();
  }
  ~HomeTest() override {
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
  }
  void Click(const std::string& path) {
    engine::GameObject* object = world.FindPath(path);
    ASSERT_NE(object, nullptr) << path;
    object->GetComponent<engine::Button>()->Click();
  }
  BtnCursoController* Course(int n) const {
    return world.FindPath("Home/SafeArea/Cursos/BtnCurso" + std::to_string(n))
        ->GetComponent<BtnCursoController>();
  }
  // Must find the gate while it is hidden too: GateTest prepares it before showing it, and the
  // cancel test asks it after it has closed.
  ParentalController& Gate() const { return *world.FindObjectOfType<ParentalController>(true); }

  mutable engine::World world;
  // Reading a scene that was never built adds it with 0, so an expected count of 0 needs no entry
  // beforehand.
  std::map<std::string, int> opened;
  Home_SC* home = nullptr;
};

TEST_F(HomeTest, ADoubleTapOnACourseOpensTheSlotsOnceWithThatCourse) {
  ASSERT_NE(home, nullptr);
  Click("Home/SafeArea/Cursos/BtnCurso3");
  // Only 0.1 s passes, so the home scene is still there and the next three clicks arrive while the
  // first one's scene change is pending. They must be dropped: no second opening, no course 5, no
  // robot.
  world.RunFor(0.1);
  Click("Home/SafeArea/Cursos/BtnCurso3");
  Click("Home/SafeArea/Cursos/BtnCurso5");
  Click("Home/SafeArea/BtnRobot");
  world.RunFor(2.0);
  EXPECT_EQ(opened["SlotSelection"], 1);
  EXPECT_EQ(opened["Robot"], 0);
  EXPECT_EQ(Tavol_Utils::AppManager::Instance()->Curso(), Tavol_Content::Curso::Tercero);
  EXPECT_EQ(world.activeSceneName(), "SlotSelection");
}

TEST_F(HomeTest, ReinforcementMarksOneButtonPerCourseAndIgnoreCoursesWithoutAButton) {
  // Pairs of slot and course: course 2 gets two slots, while 9 and 0 match no button and must not
  // disturb the others.
  home->SetRefuerzos({{"slot_a", 2}, {"slot_b", 2}, {"slot_c", 9}, {"slot_d", 0}});
  std::vector<std::string> listed;
  EXPECT_TRUE(Course(2)->HasSlotsWithRefuerzo(listed));
  EXPECT_EQ(listed, (std::vector<std::string>{"slot_a", "slot_b"}));
  EXPECT_TRUE(Course(2)->iconRefuerzo.get()->activeSelf());
  for (int n : {1, 3, 4, 5, 6}) {
    EXPECT_FALSE(Course(n)->HasSlotsWithRefuerzo(listed)) << n;
    EXPECT_FALSE(Course(n)->iconRefuerzo.get()->activeSelf()) << n;
  }
  // Logging out hides the marks and keeps the lists.
  home->RemoveRefuerzos();
  EXPECT_FALSE(Course(2)->iconRefuerzo.get()->activeSelf());
  EXPECT_TRUE(Course(2)->HasSlotsWithRefuerzo(listed));
}

TEST_F(HomeTest, TheSoundSwitchIsStoredAndReadBack) {
  EXPECT_TRUE(home->soundOn);
  Click("Home/SafeArea/BtnSound");
  EXPECT_FALSE(home->soundOn);
  // The default of 1 differs from the expected 0, so this passes only if the click really stored a
  // value.
  EXPECT_EQ(world.settings().GetInt(Tavol_Utils::Utils::kPlayerPrefKeySoundEnabled, 1), 0);
  // Memory is made to disagree with the stored 0, which shows that SetMusicState takes its value
  // from the settings.
  home->soundOn = true;
  home->SetMusicState();
  EXPECT_FALSE(home->soundOn);
}

TEST_F(HomeTest, TheLoginButtonHidesForASchoolStudentOnly) {
  using Tavol_Utils::AppConnectionType;
  for (const auto& [type, shown] :
       std::vector<std::pair<AppConnectionType, bool>>{{AppConnectionType::NO_CONNECTION, true},
                                                       {AppConnectionType::CONNECTED_TO_SCHOOL, false},
                                                       {AppConnectionType::REGISTERED_WITH_PARENTS, true}}) {
    // One scene serves all three cases, so the button goes shown, hidden, shown: the last case
    // proves that hiding is undone.
    Tavol_Utils::AppManager::Instance()->ConnectionType = type;
    home->SetButtonLoginVisibility();
    EXPECT_EQ(home->btnLogin.get()->activeSelf(), shown) << static_cast<int>(type);
  }
}

TEST_F(HomeTest, ACancelledGateGivesTheButtonsBackAndAPassedOneOpensTheLogin) {
  Click("Home/SafeArea/BtnLogin");
  world.RunFor(0.5);
  ASSERT_TRUE(Gate().IsShown());
  EXPECT_TRUE(home->blockedButtons);
  Gate().ClickBackground();
  world.RunFor(1.0);
  EXPECT_FALSE(Gate().IsShown());
  EXPECT_FALSE(home->blockedButtons);

  Click("Home/SafeArea/BtnLogin");
  world.RunFor(1.0);
  Gate().ClickParentalButton(*Gate().correctButton.get());
  world.RunFor(2.0);
  EXPECT_EQ(opened["Login"], 1);
}

// The gate's draw: a test order of positions, one answer per opening.
class GateTest : public HomeTest {
 protected:
  // Queues the numbers the gate will draw, then opens it. Each draw takes the front number modulo
  // the count asked for, so it stays in range; once the queue is empty the draw is 0. With {0, 2,
  // 0} the first two pick the positions to swap and the third picks the answer.
  void Open(std::vector<int> draws) {
    draws_ = std::move(draws);
    Gate().randomIndex = [this](int count) {
      const int value = draws_.empty() ? 0 : draws_.front();
      if (!draws_.empty()) draws_.erase(draws_.begin());
      return value % count;
    };
    // The random source must be in place first: the draws happen inside this call, and the tests
    // read the order right after it.
    Gate().ShowParental();
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> names;
    for (const auto& entry : Gate().listParentalButtonsWithDefinitions)
      names.push_back(entry.parentalButton.get()->name());
    return names;
  }
  std::vector<int> draws_;
  std::vector<bool> answers_;
};

TEST_F(GateTest, TheSwapAndTheAnswerFollowTheDraws) {
  Gate().eventOnParentalCompleted.AddListener([this](bool ok) { answers_.push_back(ok); });
  // i == j: the order stays; the answer is the third picture.
  Open({1, 1, 2});
  EXPECT_EQ(Order(), (std::vector<std::string>{"BtnBarco", "BtnSol", "BtnGallina"}));
  EXPECT_EQ(Gate().correctButton.get()->name(), "BtnGallina");
  EXPECT_EQ(Gate().txtDescription.get()->text(),
            Gate().translations.Own(Tavol_Language::LocalizedTextsDefinitions::PARENTAL_TOCA_GALLINA));
  // The pictures come one by one: none before 0.2 s, the first then, the next 0.15 s later.
  world.RunFor(0.15);
  // Time since opening is 0.15 s here, 0.25 s at the next two checks and 0.4 s at the last, which
  // falls on either side of the 0.2 s and 0.35 s marks.
  EXPECT_FALSE(world.FindPath("Home/Parental/PanelBackground/Box/BtnBarco")->activeSelf());
  world.RunFor(0.1);
  EXPECT_TRUE(world.FindPath("Home/Parental/PanelBackground/Box/BtnBarco")->activeSelf());
  EXPECT_FALSE(world.FindPath("Home/Parental/PanelBackground/Box/BtnSol")->activeSelf());
  world.RunFor(0.15);
  EXPECT_TRUE(world.FindPath("Home/Parental/PanelBackground/Box/BtnSol")->activeSelf());
  world.RunFor(0.5);

  // A wrong picture fails; a second picture after the answer does nothing; the backdrop still reports.
  Gate().ClickParentalButton(*world.FindPath("Home/Parental/PanelBackground/Box/BtnSol"));
  Gate().ClickParentalButton(*world.FindPath("Home/Parental/PanelBackground/Box/BtnGallina"));
  Gate().ClickBackground();
  // One false comes from the wrong picture and one from the backdrop; the hen clicked in between
  // added nothing.
  EXPECT_EQ(answers_, (std::vector<bool>{false, false}));
  world.RunFor(1.0);

  // 0 and 2 swap places on screen and in the list; the answer is the first entry, now the hen.
  const engine::Vector2 boatAt =
      world.FindPath("Home/Parental/PanelBackground/Box/BtnBarco")->rect().anchoredPosition;
  // The boat's place is read before this call because the swap moves it; the hen must end up
  // there.
  Open({0, 2, 0});
  EXPECT_EQ(Order(), (std::vector<std::string>{"BtnGallina", "BtnSol", "BtnBarco"}));
  EXPECT_EQ(world.FindPath("Home/Parental/PanelBackground/Box/BtnGallina")->rect().anchoredPosition.x,
            boatAt.x);
  world.RunFor(1.0);
  Gate().ClickParentalButton(*world.FindPath("Home/Parental/PanelBackground/Box/BtnGallina"));
  EXPECT_EQ(answers_.back(), true);
}

TEST_F(HomeTest, AStudentCodeNeedsEightCharactersCountedAsTextUnits) {
  auto* school = world.FindObjectOfType<Tavol_Home::SchoolConnectionController>(true);
  ASSERT_NE(school, nullptr);
  school->Show();
  world.RunFor(0.5);
  struct Case {
    const char* code;
    bool valid;
  };
  // ñ takes two bytes in UTF-8, so the seven characters of "ñañañañ" are 11 bytes and a byte count
  // would accept them. Spaces count too: "ab cd 12" has exactly eight characters.
  for (const Case c : {Case{"abcd123", false}, Case{"abcd1234", true}, Case{"ñañañañ", false},
                       Case{"ñañañaña", true}, Case{"ab cd 12", true}, Case{"", false}}) {
    school->inputCode.get()->SetText(c.code);
    EXPECT_EQ(school->IsAValidCode(), c.valid) << c.code;
  }
  // A short code shows the length message, keeps the panel usable and asks no server (there is none).
  school->inputCode.get()->SetText("abc");
  school->ClickConnect();
  EXPECT_TRUE(school->lblCodeErrors.get()->gameObject().activeSelf());
  EXPECT_FALSE(school->blockedButtons);
  EXPECT_FALSE(school->busy());
}

}  // namespace
