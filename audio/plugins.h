#pragma once
// Decoder plug-ins (BASS_PluginLoad, BASS_PluginFree): shared libraries with the entry of
// plugin_entry.h that add stream types. Both set the calling thread's error code.
#include "audio/bass.h"

namespace orva_audio {

HPLUGIN loadPlugin(const char* file);
BOOL freePlugin(HPLUGIN handle);

}  // namespace orva_audio
