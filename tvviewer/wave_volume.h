#pragma once
#include <cstdint>

#include "tvviewer/stream_player.h"

// The viewer's wave volume: the volume of its own audio output, in the two-channel form
// (left in the low 16 bits, right in the high 16 bits) and the 16-bit form, which reads
// the left channel and sets both. The output has one level for both channels.

// The output's volume; 0 when it cannot be read.
inline std::uint32_t GetWaveVolume(StreamPlayer& player) {
  std::uint16_t v = 0;
  return player.getVolume16(v) ? wave_value_from16(v) : 0;
}
// Sets the level from the left channel of a two-channel value.
inline void SetWaveVolume(StreamPlayer& player, std::uint32_t volume) { player.setVolume16(left_channel(volume)); }
// False when the volume cannot be read (no output yet, or none at all).
inline bool GetWaveVolume16(StreamPlayer& player, std::uint16_t& volume) { return player.getVolume16(volume); }
inline void SetWaveVolume16(StreamPlayer& player, std::uint16_t volume) {
  SetWaveVolume(player, wave_value_from16(volume));
}
