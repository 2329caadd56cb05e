#pragma once
#include <curl/curl.h>

#include <string>

// libcurl's functions as the list transfers call them, taken from the library at the first
// transfer: a start of the player does not map libcurl and the two dozen libraries behind
// it (TLS, SSH, LDAP, Kerberos, IDN...), which no window needs.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library's shared object name.
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// The functions, loaded and initialised at the first call; null when the library cannot be
// loaded or lacks one of them (each transfer then fails as one without a network would).
const CurlLibrary* curl_library();

// The shared object curl_library loads from now on (a test's library that is missing);
// one loaded before stays mapped.
void use_curl_library(const std::string& name);
