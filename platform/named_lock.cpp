/*
 * Provides a lock between processes, by name, using flock on a file in the runtime folder. The
 * open descriptor in fd_ stands for the held lock and is negative otherwise; the kernel drops the
 * lock when the process ends, while the file stays.
 */
#include "platform/named_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/runtime_folder.h"

namespace platform {
namespace {

// Opens the lock file of a name: a regular file of ours, never through a link.
int open_lock_file(const std::string& name) {
  std::string folder = runtime_folder();
  if (folder.empty()) return -1;
  std::string path = join_path(folder, name + ".lock");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // A file that is not regular or belongs to another user counts as unavailable, not as held.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

NamedLock::NamedLock(std::string name) : name_(std::move(name)) {}

NamedLock::~NamedLock() { release(); }

NamedLock::Result NamedLock::try_acquire() {
  // Repeated calls do not count up; one release gives the lock back.
  if (fd_ >= 0) return Result::Acquired;
  int fd = open_lock_file(name_);
  if (fd < 0) return Result::Unavailable;
  int rc;
  do rc = flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // close may change errno, so it is saved first.
    int error = errno;
    close(fd);
    // Only EWOULDBLOCK means that someone else holds the lock.
    return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
  }
  fd_ = fd;
  return Result::Acquired;
}

void NamedLock::release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
