#pragma once
#include <cstdint>

// A 32-bit number that tells this machine's system volume from others, standing in for
// the volume serial number of the drive that holds the operating system.
namespace platform {

// The file-system id of the volume holding "/" (statvfs f_fsid, its two 32-bit halves
// folded into one); for ext4 it derives from the file system's UUID, so it survives
// reboots. When it cannot be read or is 0 (some virtual file systems), the first 32 bits
// of /etc/machine-id; 0 when neither can be read.
std::uint32_t system_volume_id();

}  // namespace platform
