#include "backend/Store.h"

#include <algorithm>
#include <cctype>

namespace tavol_backend {

std::string EmailKey(const std::string& email) {
  std::string key = email;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

std::string RedactedUrl(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto authorityStart = scheme + 3;
  const auto authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string authority = url.substr(
      authorityStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
  std::string out = url.substr(0, authorityStart);
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string user = authority.substr(0, at);
    const auto colon = user.find(':');
    out += colon == std::string::npos ? user : user.substr(0, colon) + ":***";
    out += authority.substr(at);
  } else {
    out += authority;
  }
  if (authorityEnd == std::string::npos) return out;
  // A password may also come as a parameter.
  std::string rest = url.substr(authorityEnd);
  for (std::size_t p = rest.find("password="); p != std::string::npos; p = rest.find("password=", p + 1)) {
    if (p > 0 && rest[p - 1] != '?' && rest[p - 1] != '&') continue;
    const auto valueStart = p + 9;
    const auto valueEnd = rest.find('&', valueStart);
    rest.replace(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart,
                 "***");
  }
  return out + rest;
}

std::unique_ptr<Store> OpenStore(const std::string& url) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPgStore(url);
  std::string path = url;
  if (path.rfind("sqlite://", 0) == 0) {
    path = path.substr(9);
  } else if (path.rfind("sqlite:", 0) == 0) {
    path = path.substr(7);
  } else if (path.find("://") != std::string::npos) {
    throw StoreError("base de datos no soportada: " + url.substr(0, url.find("://")) +
                     " (sqlite:RUTA o postgresql://...)");
  }
  bool fullSync = false;
  const auto query = path.find('?');
  if (query != std::string::npos) {
    fullSync = path.substr(query + 1) == "synchronous=full";
    path = path.substr(0, query);
  }
  return OpenSqliteStore(path, fullSync);
}

}  // namespace tavol_backend
