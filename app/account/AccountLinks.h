#pragma once

#include <string>

namespace engine {
class World;
}

namespace Tavol_Home {

// The address of a web page named by a screen's setting: an "http://" or "https://" address as it
// stands, anything else a page of our server (a path under the server manager's URL).
std::string ServerPageUrl(const std::string& pageOrUrl);

// Opens that page in the system browser.
void OpenServerPage(engine::World& world, const std::string& pageOrUrl);

}  // namespace Tavol_Home
