#include "audio/sync_thread.h"

namespace orva_audio {

void SyncThread::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lk(mx_);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  q_.push_back(std::move(fn));
  cv_.notify_one();
}

SyncThread::~SyncThread() {
  {
    std::lock_guard<std::mutex> lk(mx_);
    quit_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SyncThread::run() {
  std::unique_lock<std::mutex> lk(mx_);
  while (true) {
    cv_.wait(lk, [&] { return quit_ || !q_.empty(); });
    if (q_.empty()) return;
    auto fn = std::move(q_.front());
    q_.pop_front();
    lk.unlock();
    fn();
    lk.lock();
  }
}

SyncThread& syncThread() {
  static SyncThread* t = new SyncThread;  // lives to the end of the process
  return *t;
}

}  // namespace orva_audio
