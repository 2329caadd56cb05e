#pragma once
// The handles of the open channels and of their syncs.
#include <map>
#include <memory>

#include "audio/bass.h"

namespace orva_audio {

class Channel;

// Null when the handle names no open channel.
std::shared_ptr<Channel> lookup(DWORD h);
DWORD addChannel(const std::shared_ptr<Channel>& ch);
// Removes the channel and stops its threads; from one of its own threads the stopping is
// left to a thread of its own, which cannot deadlock on itself.
void releaseChannel(const std::shared_ptr<Channel>& ch);
// Empties the table and gives what it held.
std::map<DWORD, std::shared_ptr<Channel>> takeAllChannels();
HSYNC nextSyncHandle();

}  // namespace orva_audio
