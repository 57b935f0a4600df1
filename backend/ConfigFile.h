#pragma once

#include <filesystem>
#include <istream>
#include <set>
#include <string>
#include <vector>

namespace tavol_backend {

// The server's configuration file: one "key = value" a line, the key being a long option's name without
// "--" (repeatable options by repeating the key), blank lines and lines starting with "#" ignored. A "#"
// after a value belongs to the value (an SMTP password may hold one).
struct ConfigEntry {
  std::string key;
  std::string value;  // for a switch, "true" or "false"
  int line = 0;
  bool isSwitch = false;
};

// The keys a file may hold: the options that take a value, and the switches (written "key = true" or
// "key = false").
struct ConfigKeys {
  std::set<std::string> withValue;
  std::set<std::string> switches;
};

// Reads the settings of `in`. False, with "NAME:LINE: why" in `error`, at the first unknown key or malformed
// line; nothing is taken from a file with a fault.
bool ParseConfig(std::istream& in, const std::string& name, const ConfigKeys& keys,
                 std::vector<ConfigEntry>& entries, std::string& error);

// The same for a file; a file that cannot be read is an error too.
bool ReadConfigFile(const std::filesystem::path& file, const ConfigKeys& keys,
                    std::vector<ConfigEntry>& entries, std::string& error);

// The command-line arguments ("--key=value", or "--key" for a switch set to true) that the file's settings
// stand for, less those of the keys in `overridden` (the options the command line sets itself, which
// replace every value the file gives them, repeatable ones included).
std::vector<std::string> ConfigArguments(const std::vector<ConfigEntry>& entries,
                                         const std::set<std::string>& overridden);

}  // namespace tavol_backend
