#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/atomic_file.h"

// What the recording tests look at on disk.
namespace recording {

inline std::string fileBytes(const std::string& path) {
  std::string bytes;
  platform::read_whole_file(path, bytes);
  return bytes;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace recording
