#pragma once
// The reason for the calling thread's last engine call, as BASS_ErrorGetCode gives it.
#include "audio/bass.h"

namespace orva_audio {

inline thread_local int t_error = 0;

template <class T>
T fail(int code, T value) {
  t_error = code;
  return value;
}
template <class T>
T ok(T value) {
  t_error = BASS_OK;
  return value;
}

}  // namespace orva_audio
