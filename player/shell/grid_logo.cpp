/*
 * Chooses the background picture for the lists from the logo settings, using either the bitmap
 * named after the partner's number or a configured path, and checks the disk each time.
 */
#include "player/shell/grid_logo.h"

#include <sys/stat.h>

#include "platform/folders.h"

namespace shell {

std::string partner_logo_file(const std::string& partnersFolder, int partnerId) {
  return platform::join_path(partnersFolder, std::to_string(partnerId) + ".bmp");
}

std::string logo_file(const LogoSettings& s, const std::string& partnersFolder, int partnerId) {
  if (!s.logoEnable) return std::string();
  std::string file = s.logoDefault ? partner_logo_file(partnersFolder, partnerId)
                                   : s.logoBmpPath;
  if (file.empty()) return std::string();
  struct stat st;
  // The type check turns away a directory that happens to bear the configured name.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return file;
}

}  // namespace shell
