#include "audio/handle_table.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "audio/channel.h"

namespace orva_audio {
namespace {

std::mutex g_tableMx;
std::map<DWORD, std::shared_ptr<Channel>> g_channels;
DWORD g_nextHandle = 0x10001;
std::atomic<DWORD> g_nextSync{1};

}  // namespace

std::shared_ptr<Channel> lookup(DWORD h) {
  std::lock_guard<std::mutex> lk(g_tableMx);
  auto it = g_channels.find(h);
  return it == g_channels.end() ? nullptr : it->second;
}

DWORD addChannel(const std::shared_ptr<Channel>& ch) {
  std::lock_guard<std::mutex> lk(g_tableMx);
  DWORD h = g_nextHandle++;
  if (g_nextHandle == 0) g_nextHandle = 0x10001;
  ch->handle = h;
  g_channels[h] = ch;
  return h;
}

void releaseChannel(const std::shared_ptr<Channel>& ch) {
  {
    std::lock_guard<std::mutex> lk(g_tableMx);
    g_channels.erase(ch->handle);
  }
  if (ch->ownThread()) {
    std::shared_ptr<Channel> keep = ch;
    std::thread([keep] { keep->shutdown(); }).detach();
    return;
  }
  ch->shutdown();
}

std::map<DWORD, std::shared_ptr<Channel>> takeAllChannels() {
  std::map<DWORD, std::shared_ptr<Channel>> all;
  std::lock_guard<std::mutex> lk(g_tableMx);
  all.swap(g_channels);
  return all;
}

HSYNC nextSyncHandle() { return g_nextSync++; }

}  // namespace orva_audio
