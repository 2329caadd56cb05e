// A decoder plug-in of the tests: it teaches the engine one more content type.
#include "audio/plugin_entry.h"

static const char* const types[] = {"audio/x-test-mpeg", "mp3", 0};
static const OrvaAudioPluginInfo info = {ORVA_AUDIO_PLUGIN_ABI, "test plug-in", types};

__attribute__((visibility("default"))) const OrvaAudioPluginInfo* OrvaAudioPlugin(void) { return &info; }
