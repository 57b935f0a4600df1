#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

// The libcurl entry points the HTTP client uses, opened on first use instead of linked: the program
// starts without loading libcurl and the two dozen libraries it pulls in (TLS, Kerberos, LDAP, SSH,
// ...), and the client's worker thread pays for it when the first client starts.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;

  // The library, opened and globally initialised once for the process (thread-safe); null when it
  // cannot be opened or lacks an entry point, with the reason in `error`.
  static const CurlLibrary* Get(std::string& error);
};

}  // namespace engine
