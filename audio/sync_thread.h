#pragma once
// The one thread that runs the syncs not marked mixtime, in the order they were posted.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orva_audio {

class SyncThread {
 public:
  void post(std::function<void()> fn);
  // The engine's end: what waits is dropped, a sync under way is waited for until deadline
  // (not when stop runs on this thread itself), and nothing posted later runs.
  void stop(std::chrono::steady_clock::time_point deadline);
  void reopen();  // BASS_Init: syncs run again

 private:
  void run(unsigned generation);
  std::mutex mx_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool closed_ = false;
  unsigned generation_ = 0;  // a thread left running by a late stop ends when it changes
  bool running_ = false;     // thread_ has not returned from run
  std::thread thread_;
};

// Never destroyed: a channel's thread may post while static objects are destroyed.
SyncThread& syncThread();

}  // namespace orva_audio
