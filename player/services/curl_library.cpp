#include "player/services/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

std::mutex g_mx;
std::string g_name = kCurlLibraryName;
bool g_tried = false;
CurlLibrary g_library;
const CurlLibrary* g_loaded = nullptr;

bool load(const std::string& name, CurlLibrary& lib) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  bool all = true;
  auto take = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    all = all && fn;
  };
  take(lib.global_init, "curl_global_init");
  take(lib.easy_init, "curl_easy_init");
  take(lib.easy_cleanup, "curl_easy_cleanup");
  take(lib.easy_setopt, "curl_easy_setopt");
  take(lib.easy_getinfo, "curl_easy_getinfo");
  take(lib.easy_perform, "curl_easy_perform");
  take(lib.slist_append, "curl_slist_append");
  take(lib.slist_free_all, "curl_slist_free_all");
  // Once per library, before its first handle, while no other thread uses it.
  return all && lib.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* curl_library() {
  std::lock_guard<std::mutex> lk(g_mx);
  if (!g_tried) {
    g_tried = true;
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
  g_name = name;
  g_tried = false;
  g_loaded = nullptr;
}
