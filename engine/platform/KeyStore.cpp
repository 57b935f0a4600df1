/*
 * Fetches 256-bit keys by name, creating and storing each one the first time it is asked for.
 * GetOrCreateKey tries the Secret Service first and turns to a key file when that service cannot
 * be used. Both stores hold a key as 64 hex digits, so they share DecodeHex and EncodeHex, and
 * both take new keys from NewKey. An entry that does not decode is replaced by a fresh key. Text
 * buffers that this code fills with key digits are wiped after use.
 */
#include "engine/platform/KeyStore.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Two digits per byte: 32 key bytes make 64 characters.
constexpr std::size_t kHexSize = SecretKey::kSize * 2;

// The schema of the application's keys, for the length of one synchronous call.
SecretSchema Schema(const std::string& name) {
  // The schema borrows the characters of `name`, so the string passed in must outlive every use of
  // the result.
  return SecretSchema{name.c_str(),
                      SECRET_SCHEMA_NONE,
                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                      0,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};
}

// libsecret's entry points, opened when a session bus is there to ask (not linked: most runs, headless
// ones and tests among them, never load it and the GLib/GIO/libgcrypt stack under it).
struct SecretLibrary {
  // decltype takes only the type of each libsecret function, so naming it here creates no
  // link-time dependency.
  decltype(&::secret_password_lookup_sync) lookup = nullptr;
  decltype(&::secret_password_store_sync) store = nullptr;
  decltype(&::secret_password_free) passwordFree = nullptr;
  // This one belongs to GLib; dlsym on libsecret's handle finds it because the search also covers
  // the libraries libsecret depends on.
  decltype(&::g_error_free) errorFree = nullptr;
  void* handle = nullptr;
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function& out) {
  void* symbol = ::dlsym(handle, name);
  out = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

// Null when libsecret cannot be opened; the reason is logged once.
const SecretLibrary* Secret() {
  // The outcome of the first attempt, good or bad, holds for the whole process; later calls do not
  // try to load the library again.
  static std::once_flag once;
  static SecretLibrary library;
  static bool ready = false;
  std::call_once(once, [] {
    // Kept open for the life of the process.
    void* handle = library.handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    // The chain stops at the first step that fails, so dlerror() below describes that step.
    // `ready` is true only when all the pointers are filled in, and callers can use them
    // unchecked.
    ready = handle != nullptr && Resolve(handle, "secret_password_lookup_sync", library.lookup) &&
            Resolve(handle, "secret_password_store_sync", library.store) &&
            Resolve(handle, "secret_password_free", library.passwordFree) &&
            Resolve(handle, "g_error_free", library.errorFree);
    if (!ready) {
      const char* reason = ::dlerror();
      Log::Warning(std::string("[KeyStore] ATENCION: No se puede usar libsecret: ") +
                   (reason != nullptr ? reason : "faltan funciones"));
    }
  });
  return ready ? &library : nullptr;
}

bool InitSodium() {
  // sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure, hence
  // the test for >= 0. The static makes concurrent first callers wait for a single call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Decodes exactly kHexSize hex digits into the key; false for anything else.
bool DecodeHex(std::string_view text, SecretKey& key) {
  if (text.size() != kHexSize) {
    return false;
  }
  std::size_t length = 0;
  // With no ignore set and no end pointer, sodium_hex2bin fails on the first character that is not
  // a hex digit. The key may be partly written by then, so callers must look at the result before
  // using it.
  return sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
         length == key.size();
}

// Hex form of the key in a buffer that is wiped afterwards by the caller.
std::array<char, kHexSize + 1> EncodeHex(const SecretKey& key) {
  // The extra character is the terminating NUL that sodium_bin2hex writes; the Secret Service
  // needs it, while FromKeyFile puts a newline in its place.
  std::array<char, kHexSize + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  return hex;
}

std::optional<SecretKey> NewKey() {
  if (!InitSodium()) {
    Log::Error("[KeyStore] ERROR: No se ha podido iniciar libsodium.");
    return std::nullopt;
  }
  SecretKey key;
  randombytes_buf(key.data(), key.size());
  return key;
}

// An empty variable counts as unset. The result is empty when neither variable helps, which
// FromKeyFile reports as having no folder.
std::filesystem::path DefaultFolder(const std::string& applicationId) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / applicationId;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config" / applicationId;
  }
  return {};
}

// write() may accept fewer bytes than asked: if it takes 40 of 65, the loop goes on with the
// remaining 25. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

KeyStore::KeyStore() : KeyStore(Options{}) {}

KeyStore::KeyStore(Options options) : options_(std::move(options)) {
  // An explicit folder wins over the one derived from the application's name; with neither,
  // folder_ stays empty and key files are refused.
  if (!options_.keyFolder.empty()) {
    folder_ = options_.keyFolder;
  } else if (!options_.applicationId.empty()) {
    folder_ = DefaultFolder(options_.applicationId);
  }
}

std::filesystem::path KeyStore::KeyFilePath(std::string_view name) const {
  return folder_ / (std::string(name) + ".key");
}

std::optional<SecretKey> KeyStore::GetOrCreateKey(std::string_view name) {
  if (options_.useSecretService) {
    bool serviceAvailable = false;
    auto key = FromSecretService(name, serviceAvailable);
    // A working service has the last word, even without a key: if NewKey failed there, it would
    // need the same libsodium for the file.
    if (key || serviceAvailable) {
      return key;
    }
  }
  return FromKeyFile(name);
}

std::optional<SecretKey> KeyStore::FromSecretService(std::string_view name, bool& serviceAvailable) {
  serviceAvailable = false;
  // Without a session bus libsecret would try to start one; the key file serves instead.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    return std::nullopt;
  }
  // Both strings identify the stored entry, so without either one the key file is used.
  if (options_.schemaName.empty() || options_.applicationId.empty()) {
    return std::nullopt;
  }
  const SecretLibrary* secret = Secret();
  if (secret == nullptr) {
    return std::nullopt;
  }
  const SecretSchema schema = Schema(options_.schemaName);
  const std::string keyName(name);
  GError* error = nullptr;
  // The trailing null ends the list of attribute pairs. A missing entry gives null with no error
  // set, so `error` is what separates a failed service from a key not stored yet.
  gchar* stored = secret->lookup(&schema, nullptr, &error, "application", options_.applicationId.c_str(),
                                 "name", keyName.c_str(), nullptr);
  if (error != nullptr) {
    Log::Warning(std::string("[KeyStore] ATENCION: Servicio de secretos no disponible: ") + error->message);
    secret->errorFree(error);
    return std::nullopt;
  }
  // The lookup was answered, so from here a missing or undecodable entry leads to a new key in the
  // service, not to the key file.
  serviceAvailable = true;
  if (stored != nullptr) {
    SecretKey key;
    const bool valid = DecodeHex(stored, key);
    secret->passwordFree(stored);
    if (valid) {
      return key;
    }
    Log::Warning("[KeyStore] ATENCION: La clave guardada no es valida; se crea una nueva: " + keyName);
  }
  auto key = NewKey();
  if (!key) {
    return std::nullopt;
  }
  auto hex = EncodeHex(*key);
  const std::string label = options_.applicationId + " " + keyName;
  // Stored under the same two attributes that the lookup uses, so the next call finds it; the
  // label is just the text shown to the user.
  const gboolean saved =
      secret->store(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), hex.data(), nullptr, &error,
                    "application", options_.applicationId.c_str(), "name", keyName.c_str(), nullptr);
  // Wiped before the result is examined, so the success and failure paths are both covered.
  sodium_memzero(hex.data(), hex.size());
  if (!saved || error != nullptr) {
    if (error != nullptr) {
      Log::Warning(
          std::string("[KeyStore] ATENCION: No se ha podido guardar la clave en el servicio de secretos: ") +
          error->message);
      secret->errorFree(error);
    }
    serviceAvailable = false;  // fall back to the key file
    return std::nullopt;
  }
  return key;
}

std::optional<SecretKey> KeyStore::FromKeyFile(std::string_view name) {
  if (folder_.empty()) {
    Log::Error("[KeyStore] ERROR: No hay carpeta de configuracion para guardar claves.");
    return std::nullopt;
  }
  const std::filesystem::path path = KeyFilePath(name);
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in >= 0) {
    // One byte more than the 64 digits and their newline, so an overlong file shows: 64 digits and
    // two newlines fill all 66 bytes, lose one newline, and are rejected at 65.
    std::array<char, kHexSize + 2> text{};
    std::size_t length = 0;
    ssize_t got = 0;
    while (length < text.size() && (got = ::read(in, text.data() + length, text.size() - length)) > 0) {
      length += static_cast<std::size_t>(got);
    }
    struct stat info {};
    // The mask covers the group and other bits: 0644 leaves 044 and is tightened to 0600, while
    // 0600 leaves 0.
    if (::fstat(in, &info) == 0 && (info.st_mode & 077) != 0) {
      ::fchmod(in, S_IRUSR | S_IWUSR);
      Log::Warning("[KeyStore] ATENCION: El fichero de clave tenia permisos abiertos; se han restringido: " +
                   path.string());
    }
    ::close(in);
    if (length > 0 && text[length - 1] == '\n') {
      --length;
    }
    SecretKey key;
    const bool valid = DecodeHex(std::string_view(text.data(), length), key);
    sodium_memzero(text.data(), text.size());
    if (valid) {
      return key;
    }
    Log::Warning("[KeyStore] ATENCION: El fichero de clave no es valido; se crea una clave nueva: " +
                 path.string());
  }

  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  ::chmod(folder_.c_str(), S_IRWXU);
  auto key = NewKey();
  if (!key) {
    return std::nullopt;
  }
  // The key is written beside its final name and renamed over it, so the path shows either the old
  // contents or a complete key. A leftover from an interrupted run is removed first, or O_EXCL
  // would refuse to create the file.
  const std::filesystem::path temporary = path.string() + ".tmp";
  ::unlink(temporary.c_str());
  const int out =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (out < 0) {
    Log::Error("[KeyStore] ERROR: No se ha podido crear el fichero de clave: " + path.string() + ": " +
               std::strerror(errno));
    return std::nullopt;
  }
  auto hex = EncodeHex(*key);
  // Replaces the NUL, so the whole 65-byte array is the file's contents.
  hex[kHexSize] = '\n';
  // Flushed to disk before the rename, so that the final name does not come to refer to data that
  // a crash could still lose.
  const bool written = WriteAll(out, hex.data(), hex.size()) && ::fsync(out) == 0;
  sodium_memzero(hex.data(), hex.size());
  ::close(out);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    Log::Error("[KeyStore] ERROR: No se ha podido escribir el fichero de clave: " + path.string());
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  // Reached only once the file is in place, so a caller does not receive a key that could not be
  // saved.
  return key;
}

}  // namespace engine
