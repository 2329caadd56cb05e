/* What a decoder plug-in of the audio engine exports: a shared library in the program's
   "plugins" folder with this entry is handed to BASS_PluginLoad; one without it is skipped. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_AUDIO_PLUGIN_ENTRY "OrvaAudioPlugin"
#define ORVA_AUDIO_PLUGIN_ABI 1

typedef struct {
  int abi; /* ORVA_AUDIO_PLUGIN_ABI */
  const char* name;
  /* Pairs of a reply Content-Type and the FFmpeg demuxer that reads it, ended by a null:
     {"audio/x-foo", "mp3", 0}. Lets a plug-in teach the engine stream types it names. */
  const char* const* content_types;
} OrvaAudioPluginInfo;

typedef const OrvaAudioPluginInfo* OrvaAudioPluginEntry(void);

#ifdef __cplusplus
}
#endif
