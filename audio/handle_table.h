#pragma once
// Every channel of the engine from the start of its open to the end of its threads: the
// handles of the open ones, the ones being opened, the ones being stopped; and sync handles.
#include <chrono>
#include <memory>

#include "audio/bass.h"

namespace orva_audio {

class Channel;

// Null when the handle names no open channel.
std::shared_ptr<Channel> lookup(DWORD h);
// A channel is known from the start of its open, so that the engine's end can cancel it;
// false when the engine has ended (or not begun).
bool beginOpen(const std::shared_ptr<Channel>& ch);
// The opened channel gets its handle; 0 when the engine ended meanwhile (the open is then
// to be abandoned).
DWORD finishOpen(const std::shared_ptr<Channel>& ch);
// A failed open: stops what the channel started and forgets it.
void abandonOpen(const std::shared_ptr<Channel>& ch);
// Removes the channel and stops its threads; from one of its own threads the stopping is
// left to a thread of its own, which cannot deadlock on itself.
void releaseChannel(const std::shared_ptr<Channel>& ch);
// Channels may begin (BASS_Init).
void openTable();
// The engine's end: no channel may begin; every open and opening channel is cancelled and
// its threads stopped and joined, each on a thread of its own, waited for until deadline.
// False when some did not end in time (they end on their own, holding their channel).
bool endAllChannels(std::chrono::steady_clock::time_point deadline);
HSYNC nextSyncHandle();

}  // namespace orva_audio
