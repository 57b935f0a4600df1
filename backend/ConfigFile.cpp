/*
 * Reads "key = value" settings and turns them into command-line style arguments. ReadConfigFile
 * opens the file and hands the stream to ParseConfig, which checks each line against the known
 * keys and produces entries in file order. ConfigArguments then renders those entries, leaving out
 * keys the caller marks as overridden.
 */
#include "backend/ConfigFile.h"

#include <fstream>

namespace tavol_backend {

namespace {

// Stripping "\r" as well lets files with Windows line endings parse the same way.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseConfig(std::istream& in, const std::string& name, const ConfigKeys& keys,
                 std::vector<ConfigEntry>& entries, std::string& error) {
  // Entries collect here and replace the caller's list only at the end, so a failure leaves that
  // list untouched.
  std::vector<ConfigEntry> read;
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) return fail("se espera clave = valor: " + line);
    // Only the first "=" separates key and value, so "a = b=c" yields the value "b=c". An empty
    // value is accepted for keys that are not switches.
    ConfigEntry entry{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), number, false};
    if (entry.key.empty()) return fail("falta la clave antes de '=': " + line);
    if (entry.key.rfind("--", 0) == 0) return fail("las claves van sin \"--\": " + entry.key);
    if (keys.switches.count(entry.key)) {
      entry.isSwitch = true;
      if (entry.value == "true" || entry.value == "yes")
        entry.value = "true";
      else if (entry.value == "false" || entry.value == "no")
        entry.value = "false";
      else
        return fail(entry.key + " es true o false, no \"" + entry.value + "\"");
    } else if (!keys.withValue.count(entry.key)) {
      return fail("clave desconocida: " + entry.key);
    }
    read.push_back(std::move(entry));
  }
  // Reaching the end of the input also stops getline, but only a real read error sets bad().
  if (in.bad()) return fail("no se ha podido leer");
  entries = std::move(read);
  return true;
}

bool ReadConfigFile(const std::filesystem::path& file, const ConfigKeys& keys,
                    std::vector<ConfigEntry>& entries, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "no se puede leer el fichero de configuracion " + file.string();
    return false;
  }
  return ParseConfig(in, file.string(), keys, entries, error);
}

std::vector<std::string> ConfigArguments(const std::vector<ConfigEntry>& entries,
                                         const std::set<std::string>& overridden) {
  std::vector<std::string> args;
  for (const ConfigEntry& e : entries) {
    if (overridden.count(e.key)) continue;
    if (e.isSwitch) {
      // A switch set to false adds no argument, because the form without a value can only turn it
      // on.
      if (e.value == "true") args.push_back("--" + e.key);
    } else {
      args.push_back("--" + e.key + "=" + e.value);
    }
  }
  return args;
}

}  // namespace tavol_backend
