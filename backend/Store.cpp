#include "backend/Store.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "backend/Crypto.h"
#include "backend/Dates.h"

namespace tavol_backend {

std::string EmailKey(const std::string& email) {
  std::string key = email;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

namespace {
// Seconds from 01/01/0001 (the server's date form) to the Unix epoch.
constexpr std::int64_t kUnixEpochInDates = 719162LL * 86400;
}  // namespace

std::string TokenTime(std::int64_t unixSeconds) { return Dates::Format(unixSeconds + kUnixEpochInDates); }

std::optional<std::int64_t> TokenUnixTime(const std::string& stored) {
  const auto seconds = Dates::Parse(stored);
  if (!seconds) return std::nullopt;
  return *seconds - kUnixEpochInDates;
}

namespace {

// Forces a file's (or a folder's) contents to disk; false when it cannot.
bool Sync(const std::filesystem::path& path, bool folder) {
  const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void RemoveWithCompanions(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(file.string() + suffix, ec);
}

}  // namespace

void WriteBackup(const std::filesystem::path& target, const std::filesystem::path& live,
                 const std::function<void(const std::filesystem::path& temporary)>& write) {
  namespace fs = std::filesystem;
  if (target.empty() || target.filename().empty())
    throw StoreError("copia de seguridad: falta el nombre del fichero");
  std::error_code ec;
  if (!live.empty()) {
    // The same file by any path or link, or the name of one of its files that does not exist right now
    // (a -wal file written there would be read as the database's own).
    const fs::path where = fs::weakly_canonical(fs::absolute(target, ec), ec);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      const fs::path file = live.string() + suffix;
      std::error_code e1, e2;
      const bool same =
          (fs::exists(target, e1) && fs::exists(file, e2) && fs::equivalent(target, file, e1)) ||
          (!where.empty() && where == fs::weakly_canonical(fs::absolute(file, e2), e2));
      if (same) {
        throw StoreError("copia de seguridad rechazada: " + target.string() +
                         " es la base de datos en uso (" + file.string() +
                         "); elige otro fichero, la base de datos no se ha tocado");
      }
    }
  }
  if (fs::is_directory(target, ec))
    throw StoreError("copia de seguridad rechazada: " + target.string() + " es una carpeta");
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec))
    throw StoreError("copia de seguridad fallida: no existe la carpeta " + folder.string());
  const fs::path temporary =
      folder / (target.filename().string() + ".parcial-" + Crypto::NewSecret().substr(0, 12));
  try {
    write(temporary);
    if (!Sync(temporary, false)) throw StoreError("no se ha podido escribir en disco " + temporary.string());
    fs::rename(temporary, target);
  } catch (const StoreError& e) {
    RemoveWithCompanions(temporary);
    throw StoreError(std::string("copia de seguridad fallida: ") + e.what());
  } catch (const std::exception& e) {
    RemoveWithCompanions(temporary);
    throw StoreError(std::string("copia de seguridad fallida: ") + e.what());
  }
  RemoveWithCompanions(temporary);  // companions a copy's own connection may have left
  Sync(folder, true);
}

bool Store::CreateAccount(const Account& account, const std::vector<Student>& players,
                          const std::string& tokenDigest) {
  return CreateAccount(account, players, NewToken{tokenDigest, "", Dates::UnixNow()});
}

bool Store::TokenExists(const std::string& digest) {
  return TokenExists(digest, std::numeric_limits<std::int64_t>::min());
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
