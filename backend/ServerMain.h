#pragma once

#include <iostream>
#include <string>
#include <vector>

namespace tavol_backend {

// The whole program: `tavol-server [options]` serves, `tavol-server admin ...` administers. Returns the
// exit status. Output and log streams are parameters so tests can run it in-process.
int ServerMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

// Stops a ServerMain that is serving in this process (what SIGTERM does).
void RequestStop();

}  // namespace tavol_backend
