/*
 * Turns a page setting into a full web address and opens it only if it comes out as http or https.
 */
#include "app/account/AccountLinks.h"

#include "app/server/ServerManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Home {

std::string ServerPageUrl(const std::string& pageOrUrl) {
  if (pageOrUrl.rfind("http://", 0) == 0 || pageOrUrl.rfind("https://", 0) == 0) return pageOrUrl;
  const auto* server = Tavol_Server::ServerManager::Instance();
  std::string base = server != nullptr ? server->urlAPI : std::string();
  // One slash joins the two parts: a base ending in "/api" and the page "//ayuda" give
  // "/api/ayuda".
  if (!base.empty() && base.back() != '/') base += '/';
  std::string page = pageOrUrl;
  while (!page.empty() && page.front() == '/') page.erase(page.begin());
  return base + page;
}

void OpenServerPage(engine::World& world, const std::string& pageOrUrl) {
  const std::string url = ServerPageUrl(pageOrUrl);
  // Without a server manager or its URL, only a bare path is left, which stops here.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    engine::Log::Error("[AccountLinks] ERROR: La direccion de la pagina no es web: " + url);
    return;
  }
  world.platform().OpenURL(url);
}

}  // namespace Tavol_Home
