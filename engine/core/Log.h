#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

// Receives every line written to the log. Sinks are observers: whoever adds one removes it.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogEntry& entry) = 0;
};

// The process-wide log. Lines are written exactly as callers give them; the level travels beside
// the text (sinks get the caller's own text, so "[X] ERROR: ..." stays as it was written; the console
// puts the level's letter before it, the log file the local time and the letter).
class Log {
 public:
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  static void AddSink(LogSink* sink);
  static void RemoveSink(LogSink* sink);

  // The console sink (stderr) is on by default; tests and headless scripts may turn it off.
  static void SetConsoleEnabled(bool enabled);
  // Appends every line to this file as well, each after the local date and time it was written at (to
  // the millisecond, as LocalTimestamp gives it) and its level; an empty path closes it.
  static bool SetLogFile(const std::filesystem::path& path);
  // "YYYY-MM-DD HH:MM:SS.mmm" in local time.
  static std::string LocalTimestamp(std::chrono::system_clock::time_point when);
};

// Collects log lines while it lives; for tests.
class LogCapture : public LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Write(const LogEntry& entry) override;

  std::vector<LogEntry> Entries() const;
  // True when a line of that level contains the text.
  bool Contains(LogLevel level, std::string_view text) const;
  // True when any line contains the text.
  bool Contains(std::string_view text) const;
  int Count(LogLevel level) const;
  // Lines exactly equal to the text.
  int CountExact(std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

}  // namespace engine
