#pragma once
#include <cstddef>
#include <string>

// Replaces a file whole without ever leaving a truncated one behind: the data goes to
// a temporary file in the same folder, which is flushed and renamed over the old one.
namespace platform {

bool write_file_atomically(const std::string& path, const void* data, size_t size);
inline bool write_file_atomically(const std::string& path, const std::string& data) {
  return write_file_atomically(path, data.data(), data.size());
}

// Reads a whole file; false when it cannot be opened.
bool read_whole_file(const std::string& path, std::string& out);

}  // namespace platform
