// Drives a small demo screen through the real run loop, headless and on virtual time, with scripts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/render/SpriteLoader.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine;

// The text gets an object of its own, stretched over the parent, so centring it in its rectangle
// centres it on the parent. The reference is returned for callers that wire the text to something
// else, as the name field does.
Text& AddText(World& world, GameObject& parent, const std::string& name, const std::string& value) {
  GameObject& object = world.CreateObject(name, &parent);
  object.rect().Stretch();
  Text& text = object.AddComponent<Text>();
  text.SetText(value);
  text.SetAlignment(TextAnchor::MiddleCenter);
  text.SetFontSize(32);
  text.color = Color::Black();
  return text;
}

// At 300 wide and placed 350 apart, the three buttons of the demo keep a gap of 50 units between
// them.
GameObject& AddButton(World& world, GameObject& parent, const std::string& name, Vector2 position,
                      Color color, const std::string& label) {
  GameObject& object = world.CreateObject(name, &parent);
  object.rect().anchoredPosition = position;
  object.rect().sizeDelta = {300, 90};
  object.AddComponent<Image>().color = color;
  object.AddComponent<Button>();
  AddText(world, object, "Label", label);
  return object;
}

// A screen with a status line, a button that changes it, a disabled one that would spoil it, a button
// under a cover, a name field, and a panel that appears half a second after the tap.
void BuildDemo(World& world) {
  GameObject& canvas = world.CreateObject("Canvas");
  canvas.rect().Stretch();
  Image& background = canvas.AddComponent<Image>();
  background.color = Color{0.95f, 0.9f, 0.6f, 1};
  // The background fills the whole screen, so it is kept out of hit testing.
  background.raycastTarget = false;

  GameObject& status = world.CreateObject("Status", &canvas);
  // Anchored to the middle of the top edge: with its centre 80 units below the edge, the line
  // spans 40 to 120 units down at any screen height.
  status.rect().anchorMin = status.rect().anchorMax = {0.5f, 1};
  status.rect().anchoredPosition = {0, -80};
  status.rect().sizeDelta = {900, 80};
  Text& statusText = status.AddComponent<Text>();
  // The tests rely on this starting text, both as an expected value and inside an expected error
  // message.
  statusText.SetText("Listo");
  statusText.SetAlignment(TextAnchor::MiddleCenter);
  statusText.SetFontSize(40);
  statusText.color = Color::Black();

  GameObject& panel = world.CreateObject("Panel", &canvas);
  panel.rect().anchoredPosition = {0, -250};
  panel.rect().sizeDelta = {600, 120};
  panel.AddComponent<Image>().color = Color{0.2f, 0.5f, 0.9f, 1};
  AddText(world, panel, "Message", "¿Qué tal, niño? ¡Olé!");
  // Starts hidden, so scripts can tell whether the delayed task has run. Without a tap on Play it
  // stays hidden, which the timeout test depends on.
  panel.SetActive(false);

  GameObject& play = AddButton(world, canvas, "Play", {-350, 100}, {0.3f, 0.8f, 0.3f, 1}, "Jugar");
  // The listeners run after this function has returned, so they copy these pointers; they are good
  // only while the scene's objects exist.
  auto* statusRef = &statusText;
  auto* panelRef = &panel;
  play.GetComponent<Button>()->onClick.AddListener([statusRef, panelRef, &world] {
    statusRef->SetText("¡Hola!");
    // The panel is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, a temporary that is gone before the wait
    // ends.
    world.tasks().Start([](GameObject* p) -> Task {
      co_await WaitForSeconds(0.5);
      p->SetActive(true);
    }(panelRef));
  });

  GameObject& disabled = AddButton(world, canvas, "Disabled", {0, 100}, {0.6f, 0.6f, 0.6f, 1}, "No");
  disabled.GetComponent<Button>()->SetInteractable(false);
  disabled.GetComponent<Button>()->onClick.AddListener([statusRef] { statusRef->SetText("MAL"); });

  GameObject& covered = AddButton(world, canvas, "Covered", {350, 100}, {0.9f, 0.3f, 0.3f, 1}, "Tapado");
  covered.GetComponent<Button>()->onClick.AddListener([statusRef] { statusRef->SetText("MAL"); });
  // Created after the button at the same position and 20 units larger both ways, so it overlaps
  // the button by 10 units on each side. Unlike the background it leaves raycastTarget alone, so
  // it takes the tap.
  GameObject& cover = world.CreateObject("Cover", &canvas);
  cover.rect().anchoredPosition = {350, 100};
  cover.rect().sizeDelta = {320, 110};
  cover.AddComponent<Image>().color = Color{0, 0, 0, 0.3f};

  GameObject& name = world.CreateObject("Name", &canvas);
  name.rect().anchoredPosition = {0, -60};
  name.rect().sizeDelta = {500, 70};
  name.AddComponent<Image>().color = Color::White();
  Text& nameText = AddText(world, name, "Text", "");
  InputField& field = name.AddComponent<InputField>();
  field.textComponent = &nameText;
  field.onEndEdit.AddListener([statusRef](const std::string& text) { statusRef->SetText("Hola, " + text); });
}

// The tests expect 0 for a script that ran through, 1 for a step that failed while running and 2
// for a script that could not be understood. The text is either the start-up error or what the run
// wrote to stderr.
struct RunResult {
  int exitCode = -1;
  std::string errors;
};

RunResult RunScript(const testsupport::TempDir& dir, const std::string& script) {
  const auto scriptFile = dir / "demo.script";
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
  // has to return one.
  EXPECT_TRUE(WriteWholeFileAtomic(scriptFile, script));
  World world;
  RuntimeOptions options;
  options.headless = true;
  options.time = TimeMode::Fast;
  options.width = 960;
  options.height = 600;
  options.script = scriptFile;
  // File names in a script are relative to this folder, so the tests find shots/demo.png and
  // tree.json under their own temporary directory.
  options.screenshotsFolder = dir.path();
  Application app(world, options);
  std::string error;
  // Returns before stderr capture begins; a capture left open here would break the next run, as
  // googletest allows one at a time.
  if (!app.Start(error)) return {2, error};
  world.RegisterScene("Demo", BuildDemo);
  world.LoadScene("Demo");
  testing::internal::CaptureStderr();
  RunResult result;
  result.exitCode = app.Run();
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

TEST(ScriptE2E, TapsTypesWaitsAndTakesAScreenshot) {
  testsupport::TempDir dir;
  // The steps build on each other: the status must still be "Listo" before Play is tapped, and
  // Return is what ends the edit and fires the greeting. The last line would fail if it ran, so
  // exit code 0 also shows that quit stops the script.
  const RunResult result = RunScript(dir, R"(# demo run
wait-scene Demo 2
expect-text Status Listo
tap Disabled
tap Covered
expect-text Status Listo    # neither the disabled button nor the covered one took the tap
expect-inactive Panel
tap Play
expect-text Status "¡Hola!"
wait-object Panel 2
expect-text Canvas/Panel/Message "¿Qué tal, niño? ¡Olé!"
type Name "Ana María"
key Return
wait-text Status "Hola, Ana María" 1
expect-text Name "Ana María"
screenshot shots/demo.png
dump tree.json
quit
expect-text Status "never reached"
)");
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  std::string png;
  ASSERT_TRUE(ReadWholeFile(dir / "shots/demo.png", png));
  const auto image = DecodeImage(png, "demo.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 960);
  EXPECT_EQ(image->height, 600);
  std::set<std::uint32_t> colours;
  // Samples one pixel in 97, four bytes each, which is about 5,900 of the 576,000. As 97 does not
  // divide the width of 960, the samples fall on different columns from row to row.
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4 * 97) {
    // Packs red, green and blue into one number and leaves alpha out, so pixels differing only in
    // alpha count as one colour.
    colours.insert(static_cast<std::uint32_t>(image->rgba[i]) << 16 | image->rgba[i + 1] << 8 |
                   image->rgba[i + 2]);
  }
  EXPECT_GT(colours.size(), 5u) << "the screenshot shows the screen, not one colour";

  std::string dumpText;
  ASSERT_TRUE(ReadWholeFile(dir / "tree.json", dumpText));
  const auto dump = nlohmann::json::parse(dumpText);
  EXPECT_EQ(dump["scene"], "Demo");
  const auto& canvas = dump["roots"][0];
  EXPECT_EQ(canvas["name"], "Canvas");
  EXPECT_EQ(canvas["components"][0], "Image");
  // Without this flag the loop would pass silently if no child were called Status.
  bool sawStatus = false;
  for (const auto& child : canvas["children"]) {
    if (child["name"] == "Status") {
      sawStatus = true;
      EXPECT_EQ(child["text"], "Hola, Ana María");
      EXPECT_EQ(child["path"], "Canvas/Status");
      EXPECT_EQ(child["active"], true);
    }
  }
  EXPECT_TRUE(sawStatus);
}

TEST(ScriptE2E, AFailedExpectationStopsWithNonZeroExitAndTheLine) {
  testsupport::TempDir dir;
  const RunResult result = RunScript(dir, "wait 0.1\n\nexpect-text Status \"Adiós\"\nscreenshot never.png\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("line 3: expect-text Status \"Adiós\": expected \"Adiós\", found \"Listo\""),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "never.png"));
}

TEST(ScriptE2E, TimeoutsAndUnknownCommandsAreReportedWithTheLine) {
  testsupport::TempDir dir;
  RunResult timeout = RunScript(dir, "wait-object Panel 0.5\n");
  EXPECT_EQ(timeout.exitCode, 1);
  EXPECT_NE(timeout.errors.find("line 1: wait-object Panel 0.5: timed out; it is inactive"),
            std::string::npos)
      << timeout.errors;

  // A missing object is found only when the step runs, so it ends with 1, like a failed
  // expectation.
  RunResult missing = RunScript(dir, "tap Nowhere\n");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.errors.find("no object \"Nowhere\""), std::string::npos) << missing.errors;

  // A command that does not exist gives 2 instead, and the message carries its line number and
  // full text.
  RunResult unknown = RunScript(dir, "wait 1\nfly Play\n");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.errors.find("line 2: fly Play: unknown command 'fly'"), std::string::npos)
      << unknown.errors;

  RunResult badNumber = RunScript(dir, "wait soon\n");
  EXPECT_EQ(badNumber.exitCode, 2);
  EXPECT_NE(badNumber.errors.find("'soon' is not a non-negative number"), std::string::npos)
      << badNumber.errors;
}

}  // namespace
