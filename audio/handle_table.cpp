#include "audio/handle_table.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "audio/channel.h"

namespace orva_audio {
namespace {

struct Table {
  std::mutex mx;
  std::condition_variable cv;  // an open or a stop has ended
  bool open = false;
  std::map<DWORD, std::shared_ptr<Channel>> channels;
  std::set<std::shared_ptr<Channel>> opening;
  int stopping = 0;  // channels whose threads are being stopped
  DWORD nextHandle = 0x10001;
  std::atomic<DWORD> nextSync{1};
};
// Never destroyed: static destruction must not free channels whose threads run.
Table& table() {
  static Table* t = new Table;
  return *t;
}

// Stops the channel's threads on this thread, or (apart) on a thread of its own. The
// engine's end waits for the counted ones, the channel's own freeing included.
void stopChannel(const std::shared_ptr<Channel>& ch, bool apart, bool counted) {
  Table& t = table();
  if (counted) {
    std::lock_guard<std::mutex> lk(t.mx);
    ++t.stopping;
  }
  auto stop = [keep = ch, counted]() mutable {
    keep->shutdown();
    keep.reset();
    if (!counted) return;
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.mx);
    --t.stopping;
    t.cv.notify_all();
  };
  if (apart) std::thread(std::move(stop)).detach();
  else stop();
}

}  // namespace

std::shared_ptr<Channel> lookup(DWORD h) {
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.mx);
  auto it = t.channels.find(h);
  return it == t.channels.end() ? nullptr : it->second;
}

bool beginOpen(const std::shared_ptr<Channel>& ch) {
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.mx);
  if (!t.open) return false;
  t.opening.insert(ch);
  return true;
}

DWORD finishOpen(const std::shared_ptr<Channel>& ch) {
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.mx);
  if (!t.open) return 0;
  t.opening.erase(ch);
  DWORD h = t.nextHandle++;
  if (t.nextHandle == 0) t.nextHandle = 0x10001;
  ch->handle = h;
  t.channels[h] = ch;
  return h;
}

void abandonOpen(const std::shared_ptr<Channel>& ch) {
  ch->shutdown();
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.mx);
  t.opening.erase(ch);
  t.cv.notify_all();
}

void releaseChannel(const std::shared_ptr<Channel>& ch) {
  {
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.mx);
    t.channels.erase(ch->handle);
  }
  stopChannel(ch, ch->ownThread(), true);
}

void openTable() {
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.mx);
  t.open = true;
}

bool endAllChannels(std::chrono::steady_clock::time_point deadline) {
  Table& t = table();
  std::map<DWORD, std::shared_ptr<Channel>> live;
  std::vector<std::shared_ptr<Channel>> openers;
  {
    std::lock_guard<std::mutex> lk(t.mx);
    t.open = false;
    live.swap(t.channels);
    openers.assign(t.opening.begin(), t.opening.end());
  }
  // Everything is woken first, so that the channels wind down side by side.
  for (auto& ch : openers) ch->cancel();
  for (auto& [h, ch] : live) ch->cancel();
  // An end that runs on one of a channel's threads (a callback that frees the engine) does
  // not wait for that channel, which would be waiting for itself.
  for (auto& [h, ch] : live) stopChannel(ch, true, !ch->ownThread());
  std::unique_lock<std::mutex> lk(t.mx);
  return t.cv.wait_until(lk, deadline, [&] { return t.opening.empty() && t.stopping == 0; });
}

HSYNC nextSyncHandle() { return table().nextSync++; }

}  // namespace orva_audio
