#pragma once
#include <string>

// A named lock held for the life of a process: the single-instance guard of the player.
// It is an exclusive flock on "<name>.lock" in the user's runtime folder, so it is per
// user, and the system drops it by itself when the holder dies; a stale file never
// blocks a new holder. Try-acquire only: nobody waits for it.
namespace platform {

class NamedLock {
 public:
  explicit NamedLock(std::string name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  enum class Result { Acquired, HeldElsewhere, Unavailable };
  // Acquired also when this object held it already; Unavailable when the lock file
  // cannot be made or used (no safe runtime folder).
  Result try_acquire();
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace platform
