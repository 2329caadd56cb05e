#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/runtime_folder.h"

namespace platform {

namespace {

bool same_object(int fd, const std::string& path) {
  struct stat a{}, b{};
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void say_refused(const std::string& what) {
  debug_output(("shared block " + what + ": not used").c_str());
}

}  // namespace

std::string shared_block_name(const char* name) {
  std::string full = "/";
  full += name;
  full += "." + std::to_string(geteuid());
  if (const char* tag = std::getenv("ORVALINTA_SHM_TAG"); tag && *tag) full += std::string(".") + tag;
  return full;
}

std::string shared_block_path(const char* name) {
  std::string folder = runtime_folder();
  return folder.empty() ? std::string() : join_path(folder, shared_block_name(name).substr(1));
}

SharedBlockHandle OpenSharedBlock(const char* name, std::size_t size) {
  SharedBlockHandle h;
  h.name = shared_block_path(name);
  h.size = size;
  if (h.name.empty()) {
    say_refused(shared_block_name(name).substr(1) + " (no private runtime folder)");
    return {};
  }
  // Every holder keeps a shared lock on the object for as long as it has it open; that
  // lock is what tells the last holder, and a lone newcomer, that nobody else is there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(h.name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      say_refused(h.name + " (" + std::strerror(errno) + ")");
      return {};
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      close(fd);  // no plain file of ours closed to others: whatever put it there, it is not used
      say_refused(h.name + " (not a private file of this user)");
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
    if (flock(handle.fd, LOCK_EX | LOCK_NB) == 0) unlink(handle.name.c_str());
    close(handle.fd);
  }
  handle = {};
  return true;
}

}  // namespace platform
