#pragma once
// The one thread that runs the syncs not marked mixtime, in the order they were posted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orva_audio {

class SyncThread {
 public:
  void post(std::function<void()> fn);
  ~SyncThread();

 private:
  void run();
  std::mutex mx_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool quit_ = false;
  std::thread thread_;
};

SyncThread& syncThread();

}  // namespace orva_audio
