/*
 * Formats log lines and hands them to stderr, an optional file and the registered sinks, under one
 * process-wide state and its lock. A line goes to the console first, then the file, then the sinks
 * in the order they were added, all before Write returns. LogCapture is such a sink: it registers
 * itself on construction, stores entries under its own mutex and answers queries from them.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace engine {
namespace {

struct LogState {
  // Recursive because sinks are called with the lock held, and a sink that logs or removes itself
  // locks again on the same thread.
  std::recursive_mutex mutex;
  std::vector<LogSink*> sinks;
  bool console = true;
  std::ofstream file;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* LevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "I";
    case LogLevel::Warning:
      return "W";
    case LogLevel::Error:
      return "E";
  }
  return "?";
}

}  // namespace

std::string Log::LocalTimestamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  const long long millis = ((sinceEpoch.count() % 1000) + 1000) % 1000;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

void Log::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.console) {
    // A string_view need not end in a null, so the length is passed as the precision, which printf
    // takes as an int.
    std::fprintf(stderr, "%s %.*s\n", LevelTag(level), static_cast<int>(text.size()), text.data());
  }
  if (state.file.is_open()) {
    // The file is read later, beside other programs' logs: each line says when it was written.
    state.file << LocalTimestamp(std::chrono::system_clock::now()) << ' ' << LevelTag(level) << ' ' << text
               << '\n';
    state.file.flush();
  }
  const LogEntry entry{level, std::string(text)};
  // A sink may remove itself while it writes; walk a copy.
  const std::vector<LogSink*> sinks = state.sinks;
  for (LogSink* sink : sinks) {
    // An earlier sink in this walk may have removed a later one, whose pointer in the copy may
    // then dangle; the live list decides. Sinks added during the walk first get the next line.
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) != state.sinks.end()) {
      sink->Write(entry);
    }
  }
}

void Log::AddSink(LogSink* sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.sinks.push_back(sink);
}

void Log::RemoveSink(LogSink* sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Erases every occurrence, so a sink added twice is gone after one call. Taking the lock also
  // waits out a Write on another thread.
  std::erase(state.sinks, sink);
}

void Log::SetConsoleEnabled(bool enabled) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.console = enabled;
}

bool Log::SetLogFile(const std::filesystem::path& path) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Opening a stream that is already open fails, so the old file is closed first. If the new one
  // can't be opened, file logging stays off.
  if (state.file.is_open()) state.file.close();
  if (path.empty()) return true;
  state.file.open(path, std::ios::app);
  return state.file.is_open();
}

LogCapture::LogCapture() { Log::AddSink(this); }
// Runs before the members are destroyed, so no Write can reach a dead mutex_ or entries_.
LogCapture::~LogCapture() { Log::RemoveSink(this); }

void LogCapture::Write(const LogEntry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so callers can walk it while other threads log.
  return entries_;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.level == level && e.text.find(text) != std::string::npos;
  });
}

bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.text.find(text) != std::string::npos; });
}

int LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.level == level; }));
}

int LogCapture::CountExact(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.text == text; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace engine
