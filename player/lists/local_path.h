#pragma once
#include <string>

// Paths in the lists and the recorder are 8-bit Windows-1251 text, as the list files
// store them; the file system wants UTF-8. These convert at that edge.
namespace local_path {

// A path below the folder given to set_folder (the record folder) keeps that folder's
// real name, even where the 8-bit text could not hold all of it.
std::string to_file_system(const std::string& path8);
// Returns the folder's 8-bit name.
std::string set_folder(const std::string& utf8);
// A name that Windows-1251 cannot hold comes back with "?" in its place.
std::string from_file_system(const std::string& utf8);
// True when the UTF-8 path survives the trip to 8-bit text and back unchanged.
bool fits_8bit(const std::string& utf8);

bool file_exists(const std::string& path8);

}  // namespace local_path
