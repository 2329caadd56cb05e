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
  ensure_folder(temp_folder());
  std::string folder = join_path(temp_folder(), "orvalinta-" + std::to_string(getuid()));
  if (ensure_private_folder(folder)) return folder;
  return {};
}

}  // namespace platform
