#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Replaces a file whole without ever leaving a truncated one behind: the data goes to
// a temporary file "<file>.XXXXXX" in the same folder, which is flushed and renamed over
// the old one. A failed write leaves the old file as it was, removes the temporary and
// says why on standard error; errno then holds the reason.
namespace platform {

bool write_file_atomically(const std::string& path, const void* data, size_t size);
inline bool write_file_atomically(const std::string& path, const std::string& data) {
  return write_file_atomically(path, data.data(), data.size());
}

// Removes the temporaries "<name>.XXXXXX" that a writer killed in mid-write left beside
// the named files of folder: regular files of this user, untouched for a minute (no
// write takes that long, so a live writer's temporary is never taken).
void remove_leftover_temporaries(const std::string& folder, const std::vector<std::string>& names);
// The same for the temporaries of every file whose name ends in ending (".mp3"), in folder
// and in the folders right inside it.
void remove_leftover_temporaries_ending(const std::string& folder, const std::string& ending);

// Reads a whole file; false when it cannot be opened.
bool read_whole_file(const std::string& path, std::string& out);

}  // namespace platform
