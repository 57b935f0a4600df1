#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/ScriptParser.h"

namespace engine {

class World;
class GameObject;
class TextRasterizer;

// Running: call again next frame; Done: go on with the next command; Failed: stop with the failure;
// EndScript: done, and the script ends here with success (quit).
enum class ScriptStatus { Running, Done, Failed, EndScript };

// What a running script needs from the program that runs it.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual World& world() = 0;
  // Draws the current frame and writes it as a PNG.
  virtual bool SaveScreenshot(const std::filesystem::path& file, std::string& error) = 0;
  // Relative screenshot and dump paths are taken from here (empty: the working folder).
  virtual std::filesystem::path outputFolder() const { return {}; }
  virtual void RequestQuit() = 0;
  // Lays texts out as the screen draws them, for dumps (null: dumps leave out the texts' drawn extent).
  virtual TextRasterizer* textLayout() { return nullptr; }
  // Makes the window (or the offscreen frame) this size in pixels; false with a reason when it cannot.
  virtual bool ResizeWindow(int width, int height, std::string& error) {
    (void)width;
    (void)height;
    error = "this program cannot resize its window";
    return false;
  }
};

// The state one command sees while it runs: called once per frame until it is done or fails.
struct ScriptContext {
  ScriptHost& host;
  World& world;
  const std::vector<std::string>& args;
  int tick = 0;                 // 0 on the first call of this command, then one more per frame
  double startTime = 0;         // world time when the command began
  std::vector<double>& memory;  // the command's own scratch values, empty when it begins
  std::string failure;

  double Elapsed() const;
  ScriptStatus Fail(std::string why) {
    failure = std::move(why);
    return ScriptStatus::Failed;
  }
};

struct ScriptCommandSpec {
  std::string name;
  std::string usage;  // e.g. "wait-text PATH TEXT [TIMEOUT]"
  std::size_t minArgs = 0;
  std::size_t maxArgs = 0;
  // Checks the arguments before the script starts (numbers, names); optional.
  std::function<bool(const std::vector<std::string>& args, std::string& error)> validate;
  std::function<ScriptStatus(ScriptContext& context)> run;
};

// Runs an automation script against a world, one command after another, each over as many frames as it
// needs. Commands come from a registry: the built-in ones (see RegisterBuiltInScriptCommands) and any the
// program adds. A failure stops the script with the line and the reason.
class ScriptRunner {
 public:
  explicit ScriptRunner(ScriptHost& host);

  void Register(ScriptCommandSpec spec);
  bool HasCommand(const std::string& name) const { return commands_.count(name) != 0; }
  const std::map<std::string, ScriptCommandSpec>& commands() const { return commands_; }

  // Reads and checks the whole script first; false (with the line and why) on the first bad line.
  bool LoadFile(const std::filesystem::path& file, std::string& error);
  bool LoadText(const std::string& text, std::string& error);

  // Runs commands until one has to wait for a later frame. Call once per frame, after the world's step.
  void Tick();

  bool loaded() const { return loaded_; }
  bool finished() const { return next_ >= lines_.size() || failed_; }
  bool failed() const { return failed_; }
  // "line N: <the line>: <why>".
  const std::string& failureMessage() const { return failure_; }
  std::size_t commandsRun() const { return completed_; }

 private:
  ScriptHost& host_;
  std::map<std::string, ScriptCommandSpec> commands_;
  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  std::size_t completed_ = 0;
  int tick_ = 0;
  double startTime_ = 0;
  std::vector<double> memory_;
  bool loaded_ = false;
  bool failed_ = false;
  std::string failure_;
};

// wait, wait-scene, wait-object, wait-text, tap, drag, type, key, expect-scene, expect-text,
// expect-active, expect-inactive, screenshot, dump, quit.
void RegisterBuiltInScriptCommands(ScriptRunner& runner);

// How scripts name objects: "A/B/C" from a root of the scene or of the surviving objects; a bare name is
// the first active object of that name (or, failing that, the first of that name at all).
GameObject* ResolveScriptPath(World& world, const std::string& path);

}  // namespace engine
