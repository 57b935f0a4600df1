#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A small declarative command-line parser: "--name value", "--name=value" and "--flag".
class CommandLine {
 public:
  // Returns false with an error text when the value is unacceptable.
  using ValueHandler = std::function<bool(const std::string& value, std::string& error)>;

  void AddFlag(std::string name, std::string help, std::function<void()> handler);
  void AddOption(std::string name, std::string valueName, std::string help, ValueHandler handler);

  // False with a message on an unknown option, a missing value, a stray argument or a rejected value.
  bool Parse(const std::vector<std::string>& args, std::string& error) const;
  bool Parse(int argc, char** argv, std::string& error) const;
  std::string HelpText(std::string_view usageLine) const;

 private:
  struct Entry {
    std::string name;
    std::string valueName;  // empty for flags
    std::string help;
    std::function<void()> flag;
    ValueHandler value;
  };
  const Entry* FindEntry(std::string_view name) const;
  std::vector<Entry> entries_;
};

}  // namespace engine
