/*
 * Opens libcurl at run time and fills a table of its functions, so that callers reach it through
 * pointers. Get() runs Load() once for the process; Load() opens the library, looks up each symbol
 * through Resolve() and then runs libcurl's global initialisation. The table is given out only
 * when all of these steps succeeded, otherwise callers get the stored reason.
 */
#include "engine/net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace engine {
namespace {

// The soname of the libcurl ABI the headers describe.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
bool Resolve(void* handle, const char* name, Function& out, std::string& error) {
  // The type of `out` comes from curl.h through decltype, so nothing checks the symbol's real
  // signature at run time. On failure `out` keeps its old value.
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string(kLibraryName) + " lacks " + name;
    return false;
  }
  out = reinterpret_cast<Function>(symbol);
  return true;
}

struct Loaded {
  void* handle = nullptr;
  CurlLibrary api;
  bool ready = false;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  // Kept open for the life of the process: handles and the global state live as long.
  void* handle = loaded.handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, and building a string from null is undefined, hence the two
    // checks below.
    const char* reason = ::dlerror();
    loaded.error = std::string("Could not load ") + kLibraryName + (reason != nullptr ? ": " : "") +
                   (reason != nullptr ? reason : "");
    return loaded;
  }
  decltype(&::curl_global_init) globalInit = nullptr;
  CurlLibrary& a = loaded.api;
  std::string& e = loaded.error;
  // The chain stops at the first missing symbol, so the error names that one: without
  // curl_multi_poll it reads "libcurl.so.4 lacks curl_multi_poll", and the later pointers stay
  // null.
  const bool resolved = Resolve(handle, "curl_global_init", globalInit, e) &&
                        Resolve(handle, "curl_easy_init", a.easy_init, e) &&
                        Resolve(handle, "curl_easy_cleanup", a.easy_cleanup, e) &&
                        Resolve(handle, "curl_easy_setopt", a.easy_setopt, e) &&
                        Resolve(handle, "curl_easy_getinfo", a.easy_getinfo, e) &&
                        Resolve(handle, "curl_easy_strerror", a.easy_strerror, e) &&
                        Resolve(handle, "curl_slist_append", a.slist_append, e) &&
                        Resolve(handle, "curl_slist_free_all", a.slist_free_all, e) &&
                        Resolve(handle, "curl_multi_init", a.multi_init, e) &&
                        Resolve(handle, "curl_multi_cleanup", a.multi_cleanup, e) &&
                        Resolve(handle, "curl_multi_setopt", a.multi_setopt, e) &&
                        Resolve(handle, "curl_multi_add_handle", a.multi_add_handle, e) &&
                        Resolve(handle, "curl_multi_remove_handle", a.multi_remove_handle, e) &&
                        Resolve(handle, "curl_multi_perform", a.multi_perform, e) &&
                        Resolve(handle, "curl_multi_poll", a.multi_poll, e) &&
                        Resolve(handle, "curl_multi_wakeup", a.multi_wakeup, e) &&
                        Resolve(handle, "curl_multi_info_read", a.multi_info_read, e);
  if (!resolved) {
    return loaded;
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.error = std::string(kLibraryName) + " could not be initialised";
    return loaded;
  }
  loaded.ready = true;
  return loaded;
}

}  // namespace

const CurlLibrary* CurlLibrary::Get(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  // Threads arriving during the first call wait here. A failed load is remembered too: later calls
  // return the same error without trying again.
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.ready) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace engine
