/*
 * Opens decoder libraries with dlopen, asks each one's entry for its info, and passes the content
 * types found there to the table of stream types. One mutex covers the map from handle to library
 * for loading and freeing alike.
 */
#include "audio/plugins.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "audio/last_error.h"
#include "audio/plugin_entry.h"
#include "audio/stream_formats.h"

namespace orva_audio {
namespace {

struct PluginRec {
  void* lib;
  std::string file;
};
std::mutex g_pluginMx;
std::map<HPLUGIN, PluginRec> g_plugins;
// Counts up from 1, as 0 is the failure return.
HPLUGIN g_nextPlugin = 1;

}  // namespace

HPLUGIN loadPlugin(const char* file) {
  if (!file || !*file) return fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
  std::string path = file;
  // Without a slash dlopen would search the system's library paths; "foo.so" becomes "./foo.so",
  // also the form compared for duplicates.
  if (path.find('/') == std::string::npos) path = "./" + path;  // a bare name means this folder
  std::lock_guard<std::mutex> lk(g_pluginMx);
  for (auto& [h, rec] : g_plugins)
    if (rec.file == path) return fail(BASS_ERROR_ALREADY, HPLUGIN(0));
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
  auto* entry = reinterpret_cast<OrvaAudioPluginEntry*>(dlsym(lib, ORVA_AUDIO_PLUGIN_ENTRY));
  const OrvaAudioPluginInfo* info = entry ? entry() : nullptr;
  if (!info) {
    dlclose(lib);
    return fail(BASS_ERROR_FILEFORM, HPLUGIN(0));
  }
  if (info->abi != ORVA_AUDIO_PLUGIN_ABI) {
    dlclose(lib);
    return fail(BASS_ERROR_VERSION, HPLUGIN(0));
  }
  // Comes after both checks, so a library refused for its info or its abi adds no types.
  if (info->content_types) addContentTypes(info->content_types);
  HPLUGIN h = g_nextPlugin++;
  g_plugins[h] = {lib, path};
  return ok(h);
}

BOOL freePlugin(HPLUGIN handle) {
  std::lock_guard<std::mutex> lk(g_pluginMx);
  auto it = g_plugins.find(handle);
  if (it == g_plugins.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  // Its content types stay known; the library itself stays mapped while streams may use it.
  g_plugins.erase(it);
  return ok(TRUE);
}

}  // namespace orva_audio
