#include "platform/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace platform {

bool ensure_private_folder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // A folder of ours that someone opened up is closed again; anything else is refused.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
    struct stat st {};
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
      std::string folder = join_path(xdg, "orvalinta");
      if (ensure_private_folder(folder)) return folder;
    }
  }
  const std::string name = "orvalinta-" + std::to_string(getuid());
  ensure_folder(temp_folder());
  if (std::string folder = join_path(temp_folder(), name); ensure_private_folder(folder)) return folder;
  // Someone else took the name in a shared temporary folder: a folder of our own under
  // the home folder serves, so the lock is never given up and one player stays one.
  std::string cache = join_path(home_folder(), ".cache");
  ensure_folder(cache);
  if (std::string folder = join_path(cache, name); ensure_private_folder(folder)) return folder;
  return {};
}

}  // namespace platform
