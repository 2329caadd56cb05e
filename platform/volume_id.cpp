/*
 * Turns the root file system's id into one 32-bit number, or takes the first eight hex digits of a
 * machine-id file when that id is unreadable or folds to 0.
 */
#include "platform/volume_id.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace platform {
namespace {

std::uint32_t machine_id_file() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) continue;
    char text[9] = {};
    size_t n = std::fread(text, 1, 8, f);
    std::fclose(f);
    if (n != 8) continue;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (end == text + 8 && v != 0) return static_cast<std::uint32_t>(v);
  }
  return 0;
}

}  // namespace

std::uint32_t system_volume_id() {
  struct statvfs st;
  if (::statvfs("/", &st) == 0) {
    unsigned long long fsid = st.f_fsid;
    // Equal halves cancel out: 0x0000000500000005 folds to 0 and goes on to the fallback.
    auto folded = static_cast<std::uint32_t>(fsid ^ (fsid >> 32));
    if (folded != 0) return folded;
  }
  return machine_id_file();
}

}  // namespace platform
