#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One command of an automation script.
struct ScriptLine {
  int number = 0;    // 1-based line number in the file
  std::string text;  // the line as written (trimmed)
  std::string command;
  std::vector<std::string> args;
};

// Splits a line into words. Words are separated by blanks; "double quotes" keep blanks inside a word, and
// within quotes \" and \\ stand for a quote and a backslash. A '#' outside quotes starts a comment.
// False with a message on an unterminated quote.
bool TokenizeScriptLine(std::string_view line, std::vector<std::string>& words, std::string& error);

// Every command of a script, skipping blank and comment lines. On a malformed line returns false and says
// which line and why.
bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);

}  // namespace engine
