#pragma once
// Scratch files for the fuzz targets whose readers take a path: one private folder per
// process, removed at exit. The folder is also the process's config, data and home
// folder, so a reader that looks for a key or writes nothing touches the real user's.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The folder, made on first use.
const std::string& scratch_folder();
// Writes the bytes to name in the folder and returns its path.
std::string scratch_file(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
