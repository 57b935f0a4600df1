/*
 * Turns "--name value", "--name=value" and "--flag" arguments into handler calls. Options are
 * registered first; parsing then looks up each argument among them and runs its handler at once,
 * so options ahead of a bad one have already taken effect when parsing fails. The help text is
 * built from the same entries, in the order they were added.
 */
#include "engine/app/CommandLine.h"

#include <algorithm>

namespace engine {

void CommandLine::AddFlag(std::string name, std::string help, std::function<void()> handler) {
  entries_.push_back({std::move(name), {}, std::move(help), std::move(handler), {}});
}

// The value name must not be empty: Parse takes an entry without one for a flag and would call its
// unset flag handler.
void CommandLine::AddOption(std::string name, std::string valueName, std::string help, ValueHandler handler) {
  entries_.push_back({std::move(name), std::move(valueName), std::move(help), {}, std::move(handler)});
}

// Among duplicate names the first added wins. The pointer goes into the vector, so adding another
// entry may invalidate it.
const CommandLine::Entry* CommandLine::FindEntry(std::string_view name) const {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

bool CommandLine::Parse(const std::vector<std::string>& args, std::string& error) const {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument: " + arg;
      return false;
    }
    std::string name = arg.substr(2);
    std::string inlineValue;
    bool hasInline = false;
    // Only the first '=' splits, so "--script=a=b" gives the value "a=b".
    if (const auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
      hasInline = true;
    }
    const Entry* entry = FindEntry(name);
    if (entry == nullptr) {
      error = "unknown option: --" + name;
      return false;
    }
    if (entry->valueName.empty()) {
      if (hasInline) {
        error = "option --" + name + " takes no value";
        return false;
      }
      entry->flag();
      continue;
    }
    std::string value;
    if (hasInline) {
      value = inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even with a leading "--", and the loop
      // then skips it.
      value = args[++i];
    } else {
      error = "missing value for --" + name + " " + entry->valueName;
      return false;
    }
    std::string why;
    if (!entry->value(value, why)) {
      error = "invalid value for --" + name + " (" + value + ")" + (why.empty() ? "" : ": " + why);
      return false;
    }
  }
  return true;
}

bool CommandLine::Parse(int argc, char** argv, std::string& error) const {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Parse(args, error);
}

std::string CommandLine::HelpText(std::string_view usageLine) const {
  std::string text(usageLine);
  text += "\n\nOptions:\n";
  std::size_t width = 0;
  auto head = [](const Entry& e) { return "--" + e.name + (e.valueName.empty() ? "" : " " + e.valueName); };
  for (const Entry& e : entries_) width = std::max(width, head(e).size());
  for (const Entry& e : entries_) {
    const std::string h = head(e);
    // Width is the longest head, so the subtraction can't wrap. With heads of 6 and 10 characters,
    // the shorter gets 6 spaces and the longer 2.
    text += "  " + h + std::string(width - h.size() + 2, ' ') + e.help + "\n";
  }
  return text;
}

}  // namespace engine
