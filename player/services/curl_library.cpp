/*
 * Resolves libcurl's functions at run time into one shared table, under a mutex that makes
 * concurrent first callers wait for a single load.
 */
#include "player/services/curl_library.h"

#include <mutex>

#include "platform/library_functions.h"

namespace {

std::mutex g_mx;
std::string g_name = kCurlLibraryName;
bool g_tried = false;
CurlLibrary g_library;
const CurlLibrary* g_loaded = nullptr;

bool load(const std::string& name, CurlLibrary& lib) {
  platform::LibraryFunctions functions(name);
  functions.take(lib.global_init, "curl_global_init");
  functions.take(lib.easy_init, "curl_easy_init");
  functions.take(lib.easy_cleanup, "curl_easy_cleanup");
  functions.take(lib.easy_setopt, "curl_easy_setopt");
  functions.take(lib.easy_getinfo, "curl_easy_getinfo");
  functions.take(lib.easy_perform, "curl_easy_perform");
  functions.take(lib.slist_append, "curl_slist_append");
  functions.take(lib.slist_free_all, "curl_slist_free_all");
  // Once per library, before its first handle, while no other thread uses it.
  return functions.complete() && lib.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* curl_library() {
  std::lock_guard<std::mutex> lk(g_mx);
  if (!g_tried) {
    // Set before the attempt, so a failure is remembered too: later calls return null without
    // trying again until use_curl_library clears the flag.
    g_tried = true;
    // Filled locally first, so a load that fails halfway leaves g_library as it was.
    CurlLibrary lib;
    if (load(g_name, lib)) {
      g_library = lib;
      g_loaded = &g_library;
    }
  }
  return g_loaded;
}

void use_curl_library(const std::string& name) {
  std::lock_guard<std::mutex> lk(g_mx);
  // Nothing is loaded here; the next curl_library call tries the new name.
  g_name = name;
  g_tried = false;
  g_loaded = nullptr;
}
