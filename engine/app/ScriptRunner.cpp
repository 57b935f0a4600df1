/*
 * Loads a script, checks it as a whole and then runs it a piece at a time from Tick. LoadText has
 * to succeed first: it looks up each command and validates its arguments, so Tick can rely on
 * both. Tick keeps the current line, its tick count, its start time and its memory between calls,
 * which lets a command stretch over many frames.
 */
#include "engine/app/ScriptRunner.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"

namespace engine {

double ScriptContext::Elapsed() const { return world.clock().time() - startTime; }

ScriptRunner::ScriptRunner(ScriptHost& host) : host_(host) { RegisterBuiltInScriptCommands(*this); }

void ScriptRunner::Register(ScriptCommandSpec spec) {
  std::string name = spec.name;
  // Registering a name again replaces the earlier command.
  commands_[name] = std::move(spec);
}

bool ScriptRunner::LoadFile(const std::filesystem::path& file, std::string& error) {
  std::string text;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "cannot read the script " + file.string();
    return false;
  }
  if (!ReadWholeFile(file, text)) {
    error = "cannot read the script " + file.string();
    return false;
  }
  return LoadText(text, error);
}

bool ScriptRunner::LoadText(const std::string& text, std::string& error) {
  // The old script is dropped before parsing, so after a failed load nothing of it is left to run.
  loaded_ = false;
  lines_.clear();
  next_ = 0;
  completed_ = 0;
  failed_ = false;
  failure_.clear();
  std::vector<ScriptLine> lines;
  if (!ParseScript(text, lines, error)) return false;
  for (const ScriptLine& line : lines) {
    const std::string where = "line " + std::to_string(line.number) + ": " + line.text + ": ";
    const auto it = commands_.find(line.command);
    if (it == commands_.end()) {
      error = where + "unknown command '" + line.command + "'";
      return false;
    }
    const ScriptCommandSpec& spec = it->second;
    if (line.args.size() < spec.minArgs || line.args.size() > spec.maxArgs) {
      error = where + "usage: " + spec.usage;
      return false;
    }
    std::string why;
    if (spec.validate && !spec.validate(line.args, why)) {
      error = where + why + " (usage: " + spec.usage + ")";
      return false;
    }
  }
  // Stored only once all lines have passed, so a mistake in the last line keeps the first from
  // running.
  lines_ = std::move(lines);
  loaded_ = true;
  return true;
}

void ScriptRunner::Tick() {
  World& world = host_.world();
  // Commands that finish at once run back to back in the same call; only Running or a failure
  // returns early.
  while (!finished()) {
    const ScriptLine& line = lines_[next_];
    if (tick_ == 0) {
      startTime_ = world.clock().time();
      memory_.clear();
      Log::Info("[Script] " + std::to_string(line.number) + ": " + line.text);
    }
    ScriptContext context{host_, world, line.args, tick_, startTime_, memory_, {}};
    ScriptStatus status = ScriptStatus::Failed;
    try {
      // If run throws, status keeps its initial Failed and the exception's message becomes the
      // failure.
      status = commands_.at(line.command).run(context);
    } catch (const std::exception& e) {
      context.failure = std::string("exception: ") + e.what();
    }
    if (status == ScriptStatus::Running) {
      ++tick_;
      return;
    }
    tick_ = 0;
    if (status == ScriptStatus::Failed) {
      failed_ = true;
      failure_ = "line " + std::to_string(line.number) + ": " + line.text + ": " +
                 (context.failure.empty() ? std::string("failed") : context.failure);
      return;
    }
    ++completed_;
    ++next_;
    // Moving past the last line ends the script; the quitting line itself has already been counted
    // as completed.
    if (status == ScriptStatus::EndScript) next_ = lines_.size();
  }
}

GameObject* ResolveScriptPath(World& world, const std::string& path) {
  if (path.find('/') != std::string::npos) return world.FindPath(path);
  // A bare name goes to World::Find first. Only if that finds nothing are the roots searched,
  // scene before persistent, with no test for being active.
  if (GameObject* active = world.Find(path)) return active;
  for (const auto* roots : {&world.sceneRoots(), &world.persistentRoots()}) {
    for (const auto& root : *roots) {
      if (root->name() == path) return root.get();
      if (GameObject* found = root->FindInDescendants(path, true)) return found;
    }
  }
  return nullptr;
}

}  // namespace engine
