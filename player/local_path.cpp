/*
 * Converts paths between Windows-1251 and UTF-8 by the code page alone and keeps no state; pure
 * ASCII is the same in both and passes through.
 */
#include "player/local_path.h"

#include <sys/stat.h>

#include "platform/codepage.h"

namespace local_path {

namespace {
bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

std::string to_file_system(const std::string& path8) {
  return is_ascii(path8) ? path8 : platform::cp1251_to_utf8(path8);
}

std::string from_file_system(const std::string& utf8) {
  return is_ascii(utf8) ? utf8 : platform::utf8_to_cp1251(utf8);
}

bool fits_8bit(const std::string& utf8) {
  // A character the code page lacks does not come back from the round trip, so the comparison
  // fails.
  return is_ascii(utf8) || platform::cp1251_to_utf8(platform::utf8_to_cp1251(utf8)) == utf8;
}

bool file_exists(const std::string& path8) {
  struct stat st;
  return stat(to_file_system(path8).c_str(), &st) == 0;
}

}  // namespace local_path
