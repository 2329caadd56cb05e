/*
 * Writes a recording under a temporary name and renames it to its final name once it is whole. A
 * RecordFile goes through open, any number of appends, then commit; discard, which the destructor
 * also runs, drops whatever was not committed. The folder's descriptor stays open in between, so
 * creating, renaming and removing all act on the one directory that was checked, even if its path
 * changes meanwhile. Failures come back as false with errno's text.
 */
#include "player/recording/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/folders.h"
#include "player/lists/local_path.h"

namespace recording {
namespace {

std::string errorText(int code) { return std::strerror(code); }

// Opens the folder that holds path (a file system path): its parent is followed as it
// is (the record folder is the user's own choice), the folder itself is made when missing
// and opened only when it is a real directory that belongs to this user.
int openFolderOf(const std::string& path, std::string& leafName, std::string& error) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) {
    error = errorText(EINVAL);
    return -1;
  }
  leafName = path.substr(slash + 1);
  // For "/music/Station/a.mp3" the folder is "/music/Station", its parent "/music" and leaf
  // "Station". A relative "Station/a.mp3" keeps "." as parent.
  std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  std::string parent = ".", leaf = folder;
  size_t up = folder.rfind('/');
  if (up != std::string::npos) {
    parent = up == 0 ? std::string("/") : folder.substr(0, up);
    leaf = folder.substr(up + 1);
  }
  // The folder is "/" itself, so it is opened as "." inside its parent "/".
  if (leaf.empty()) leaf = ".";
  platform::ensure_folder(parent);
  int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    error = errorText(errno);
    return -1;
  }
  // EEXIST passes here whatever holds the name; the open below decides whether it is a real
  // directory.
  if (::mkdirat(parentFd, leaf.c_str(), 0777) != 0 && errno != EEXIST) {
    error = errorText(errno);
    ::close(parentFd);
    return -1;
  }
  int fd = ::openat(parentFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Saved first, since the close may overwrite errno.
  int openError = errno;
  ::close(parentFd);
  if (fd < 0) {
    // Linux answers ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW; ELOOP names
    // that cause better, though a plain file of that name gets the same text.
    error = errorText(openError == ENOTDIR ? ELOOP : openError);
    return -1;
  }
  struct stat st;
  // Asked of the open descriptor, so the answer holds for the very directory that is returned.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = errorText(EPERM);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RecordFile::~RecordFile() { discard(); }

bool RecordFile::open(const std::string& path8, std::string& error) {
  // An object used again first drops its unfinished temporary.
  discard();
  dir_ = openFolderOf(local_path::to_file_system(path8), finalName_, error);
  if (dir_ < 0) return false;
  std::random_device random;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tmpName_ = finalName_ + ".";
    for (int i = 0; i < 6; ++i) tmpName_ += letters[random() % (sizeof letters - 1)];
    fd_ = ::openat(dir_, tmpName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; any other error leaves the loop with errno
    // intact for the text below.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = errorText(errno);
    ::close(dir_);
    dir_ = -1;
    return false;
  }
  path8_ = path8;
  size_ = 0;
  return true;
}

// Needs an open file. write may take fewer bytes than asked: of 10000 it may accept 4096, and the
// loop goes on with the other 5904. size_ counts accepted bytes only, so it stays right after a
// failure.
bool RecordFile::append(const unsigned char* data, size_t n, std::string& error) {
  while (n > 0) {
    ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = errorText(errno);
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    size_ += static_cast<uint64_t>(w);
  }
  return true;
}

bool RecordFile::takeTail(uint64_t offset, std::vector<unsigned char>& out, std::string& error) {
  if (offset >= size_) return true;
  std::vector<unsigned char> tail(static_cast<size_t>(size_ - offset));
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t r = ::pread(fd_, tail.data() + got, tail.size() - got, static_cast<off_t>(offset + got));
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      error = errorText(r < 0 ? errno : EIO);
      return false;
    }
    got += static_cast<size_t>(r);
  }
  if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0 || ::lseek(fd_, 0, SEEK_END) < 0) {
    error = errorText(errno);
    return false;
  }
  size_ = offset;
  out.insert(out.begin(), tail.begin(), tail.end());
  return true;
}

bool RecordFile::commit(std::string& error) {
  // Closed before the rename because close can still report a failed write. fd_ is cleared
  // whatever the result, so discard cannot close the same number twice.
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 || ::renameat(dir_, tmpName_.c_str(), dir_, finalName_.c_str()) != 0) {
    // Taken before discard, whose own calls may change errno. dir_ is still open, so discard can
    // remove the temporary.
    error = errorText(errno);
    discard();
    return false;
  }
  ::close(dir_);
  dir_ = -1;
  return true;
}

// May be called repeatedly: an open dir_ is what tells that a temporary may remain.
void RecordFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dir_ >= 0) {
    ::unlinkat(dir_, tmpName_.c_str(), 0);
    ::close(dir_);
  }
  dir_ = -1;
  size_ = 0;
}

bool makeRecordFolder(const std::string& path8, std::string& error) {
  std::string leaf;
  int fd = openFolderOf(local_path::to_file_system(path8), leaf, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool writeRecordFile(const std::string& path8, const unsigned char* data, size_t size,
                     std::string& error) {
  RecordFile file;
  // Stops at the first step that fails, keeping its error; the destructor then removes the
  // temporary and a file already under the final name stays as it was.
  return file.open(path8, error) && file.append(data, size, error) && file.commit(error);
}

}  // namespace recording
