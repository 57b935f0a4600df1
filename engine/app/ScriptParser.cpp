/*
 * Turns the text of a script into ScriptLine records without knowing the commands themselves.
 * ParseScript cuts the text at newlines, trims each piece and has TokenizeScriptLine split it; the
 * first word becomes the command and the others its arguments.
 */
#include "engine/app/ScriptParser.h"

namespace engine {
namespace {

// The '\r' counts as a blank because cutting at '\n' leaves it at the end of lines from files with
// Windows line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool TokenizeScriptLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Tested only where a word begins, so "a#1" remains one word.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    bool quoted = false;
    bool closed = false;
    if (line[i] == '"') {
      quoted = true;
      ++i;
    }
    while (i < line.size()) {
      const char c = line[i];
      if (quoted) {
        // Other backslashes are kept: "C:\new" in quotes stays as written.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word += line[i + 1];
          i += 2;
          continue;
        }
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
      } else if (IsBlank(c)) {
        break;
      }
      word += c;
      ++i;
    }
    if (quoted && !closed) {
      error = "unterminated quote";
      return false;
    }
    // Empty words count too, so "" passes an empty argument.
    words.push_back(std::move(word));
  }
  return true;
}

bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error) {
  lines.clear();
  int number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Counted for blank and comment lines too, so that messages match the file.
    ++number;
    const std::string_view raw = Trim(text.substr(start, end - start));
    std::vector<std::string> words;
    std::string why;
    if (!TokenizeScriptLine(raw, words, why)) {
      error = "line " + std::to_string(number) + ": " + std::string(raw) + ": " + why;
      return false;
    }
    if (!words.empty()) {
      ScriptLine line;
      line.number = number;
      line.text = std::string(raw);
      line.command = words.front();
      line.args.assign(words.begin() + 1, words.end());
      lines.push_back(std::move(line));
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return true;
}

}  // namespace engine
