#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool same_object(int fd, const std::string& name) {
  int again = shm_open(name.c_str(), O_RDWR, 0);
  if (again < 0) return false;
  struct stat a{}, b{};
  bool same = fstat(fd, &a) == 0 && fstat(again, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  close(again);
  return same;
}

}  // namespace

std::string shared_block_name(const char* name) {
  std::string full = "/";
  full += name;
  full += "." + std::to_string(geteuid());
  if (const char* tag = std::getenv("ORVALINTA_SHM_TAG"); tag && *tag) full += std::string(".") + tag;
  return full;
}

SharedBlockHandle OpenSharedBlock(const char* name, std::size_t size) {
  SharedBlockHandle h;
  h.name = shared_block_name(name);
  h.size = size;
  // Every holder keeps a shared lock on the object for as long as it has it open; that
  // lock is what tells the last holder, and a lone newcomer, that nobody else is there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = shm_open(h.name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      close(fd);  // not ours, or open to others: a planted object is never used
      return {};
    }
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!alone && flock(fd, LOCK_SH) != 0) {
      close(fd);
      return {};
    }
    // A closing last holder may have removed the name between our open and our lock.
    if (!same_object(fd, h.name)) {
      close(fd);
      continue;
    }
    bool ok = true;
    if (alone) ok = ftruncate(fd, 0) == 0;  // what dead holders left behind is not ours to read
    if (ok && (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size))
      ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (ok && alone) ok = flock(fd, LOCK_SH) == 0;
    if (!ok) {
      close(fd);
      return {};
    }
    h.fd = fd;
    return h;
  }
  return {};
}

void* MapSharedBlock(const SharedBlockHandle& handle) {
  if (!handle.valid()) return nullptr;
  void* view = mmap(nullptr, handle.size, PROT_READ | PROT_WRITE, MAP_SHARED, handle.fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

bool CloseSharedBlock(SharedBlockHandle& handle, void* view) {
  if (view) munmap(view, handle.size);
  if (handle.valid()) {
    if (flock(handle.fd, LOCK_EX | LOCK_NB) == 0) shm_unlink(handle.name.c_str());
    close(handle.fd);
  }
  handle = {};
  return true;
}

}  // namespace platform
