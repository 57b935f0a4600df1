#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "backend/ConfigFile.h"

namespace tavol_backend {

// The whole program: `tavol-server [options]` serves, `tavol-server admin ...` administers. Returns the
// exit status. Output and log streams are parameters so tests can run it in-process.
int ServerMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

// The keys the configuration file may hold: every option but --config and --help.
ConfigKeys ServerConfigKeys();

// The options `args` come to once the configuration file is read under them, one "name=value" a line (a
// repeatable one's values joined by ","), for the tests; none, with the reason, when they are refused.
std::optional<std::string> DescribeOptions(const std::vector<std::string>& args, std::string& error);

// Stops a ServerMain that is serving in this process (what SIGTERM does).
void RequestStop();

}  // namespace tavol_backend
