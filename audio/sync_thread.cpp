/*
 * Runs posted functions one by one on a thread that the first post starts. The queue and all state
 * are guarded by mx_; stop closes the queue and raises generation_, which ends the loop in run,
 * and posts are dropped until reopen.
 */
#include "audio/sync_thread.h"

namespace orva_audio {

void SyncThread::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lk(mx_);
  if (closed_) return;
  // After stop has joined or detached it, thread_ is empty, so the first post after reopen starts
  // a new thread.
  if (!thread_.joinable()) {
    running_ = true;
    thread_ = std::thread([this, g = generation_] { run(g); });
  }
  q_.push_back(std::move(fn));
  cv_.notify_all();
}

void SyncThread::stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lk(mx_);
  closed_ = true;
  q_.clear();
  ++generation_;
  cv_.notify_all();
  if (!thread_.joinable()) return;
  bool self = thread_.get_id() == std::this_thread::get_id();
  if (!self && cv_.wait_until(lk, deadline, [&] { return !running_; })) {
    std::thread t = std::move(thread_);
    lk.unlock();
    t.join();  // it has returned from run
    return;
  }
  running_ = false;
  thread_.detach();  // it ends when its sync returns
}

void SyncThread::reopen() {
  std::lock_guard<std::mutex> lk(mx_);
  closed_ = false;
}

void SyncThread::run(unsigned generation) {
  std::unique_lock<std::mutex> lk(mx_);
  while (true) {
    cv_.wait(lk, [&] { return generation != generation_ || !q_.empty(); });
    if (generation != generation_) break;
    auto fn = std::move(q_.front());
    q_.pop_front();
    // Unlocked during the call, so that fn can itself post or stop.
    lk.unlock();
    fn();
    lk.lock();
  }
  // False for a detached thread: running_ may by then belong to its successor.
  if (thread_.get_id() == std::this_thread::get_id()) {  // stop waits for this one
    running_ = false;
    cv_.notify_all();
  }
}

SyncThread& syncThread() {
  static SyncThread* t = new SyncThread;
  return *t;
}

}  // namespace orva_audio
