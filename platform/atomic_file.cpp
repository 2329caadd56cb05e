/*
 * Writes go to a mkstemp file beside the target, and the rename over the target comes only after
 * writing, syncing and closing have succeeded; a failure unlinks the temporary. The two sweepers
 * share one scan that recognises such temporaries by the shape of their names and leaves the
 * choice of names to a callback. Reading a whole file is independent of both.
 */
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_output.h"

namespace platform {
namespace {

constexpr time_t kLeftoverAgeSeconds = 60;

bool failed(const std::string& path, int error) {
  std::string text = "Cannot write " + path + ": " + std::strerror(error);
  debug_output(text.c_str());
  // Set last, because the output above may change errno.
  errno = error;  // for the caller that tells the user why
  return false;
}

bool mkstemp_suffix(const char* s) {
  for (int i = 0; i < 6; ++i) {
    char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return s[6] == '\0';
}

// Removes folder's temporaries "<name>.XXXXXX" whose <name> ours() accepts: regular files
// of this user, untouched for a minute.
void remove_leftovers(const std::string& folder, const std::function<bool(std::string_view)>& ours) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    // Eight is the shortest match: one character of name, the dot and six of suffix.
    // "a.mp3.Ab12Cd" has 12 characters and its dot at index 5, so ours() gets "a.mp3".
    if (entry.size() < 8 || entry[entry.size() - 7] != '.' || !mkstemp_suffix(e->d_name + entry.size() - 6) ||
        !ours(entry.substr(0, entry.size() - 7)))
      continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st {};
    // lstat judges a symbolic link itself, so links are skipped; a modification time in the future
    // gives a negative age and is skipped too.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
        now - st.st_mtime >= kLeftoverAgeSeconds)
      ::unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

bool write_file_atomically(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return failed(path, errno);
  // Keep the mode of the file being replaced, else the usual 0644 less the umask.
  struct stat st;
  mode_t mode = 0;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so the old value goes straight back; 022 gives 0644
    // here.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file as 0600, which the rename would otherwise carry over to the target.
  fchmod(fd, mode);
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int error = 0;
  while (left > 0 && !error) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A full disk may show only here, when the delayed blocks are allocated.
  if (!error && fsync(fd) != 0) error = errno;
  // Closes even after an earlier error, but keeps that first error as the reason.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
  if (!error) return true;
  ::unlink(tmp.c_str());
  return failed(path, error);
}

void remove_leftover_temporaries(const std::string& folder, const std::vector<std::string>& names) {
  remove_leftovers(folder, [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

void remove_leftover_temporaries_ending(const std::string& folder, const std::string& ending) {
  auto ours = [&](std::string_view name) {
    // Strictly longer, so a name that is nothing but the ending does not count.
    return name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending;
  };
  remove_leftovers(folder, ours);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string inner = folder + "/" + e->d_name;
    struct stat st {};
    // lstat keeps links to folders from being followed.
    if (lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_leftovers(inner, ours);
  }
  closedir(dir);
}

bool read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // At its size in one read; then on to the end, should the file have grown meanwhile.
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.resize(static_cast<size_t>(st.st_size));
    // Shrinks to what was read, so a short read leaves no zero bytes at the end.
    out.resize(std::fread(out.data(), 1, out.size(), f));
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

}  // namespace platform
