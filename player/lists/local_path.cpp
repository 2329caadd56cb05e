/*
 * Converts paths between the lists' 8-bit text and UTF-8; pure ASCII passes through, being the
 * same bytes in both. set_folder remembers one folder under both names, and to_file_system swaps
 * the 8-bit name at the front of a path for the real one.
 */
#include "player/lists/local_path.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/codepage.h"

namespace local_path {

namespace {
bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

std::mutex folderMutex;
std::string folder8, folderUtf8;

std::string to_file_system(const std::string& path8) {
  {
    std::lock_guard<std::mutex> lock(folderMutex);
    // The match must end at a '/' or at the end of the path: with the folder "/a/rec",
    // "/a/rec/x.mp3" matches but "/a/records/x.mp3" does not.
    if (!folder8.empty() && path8.compare(0, folder8.size(), folder8) == 0 &&
        (path8.size() == folder8.size() || path8[folder8.size()] == '/')) {
      std::string rest = path8.substr(folder8.size());
      return folderUtf8 + (is_ascii(rest) ? rest : platform::cp1251_to_utf8(rest));
    }
  }
  return is_ascii(path8) ? path8 : platform::cp1251_to_utf8(path8);
}

std::string set_folder(const std::string& utf8) {
  std::string name8 = from_file_system(utf8);
  // Both names change under one lock, so a reader never pairs an old name with a new one.
  std::lock_guard<std::mutex> lock(folderMutex);
  folder8 = name8;
  folderUtf8 = utf8;
  return name8;
}

std::string from_file_system(const std::string& utf8) {
  return is_ascii(utf8) ? utf8 : platform::utf8_to_cp1251(utf8);
}

bool fits_8bit(const std::string& utf8) {
  return is_ascii(utf8) || platform::cp1251_to_utf8(platform::utf8_to_cp1251(utf8)) == utf8;
}

bool file_exists(const std::string& path8) {
  struct stat st;
  return stat(to_file_system(path8).c_str(), &st) == 0;
}

}  // namespace local_path
