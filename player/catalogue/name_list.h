#pragma once
#include <string>
#include <vector>

// The lines of a name list ("country.dat", "genre.dat"): 8-bit text split at CR LF, LF
// or CR as the class library's string list does (a final line break ends the last line
// and starts none), then one last empty line dropped. A missing file gives no lines.
std::vector<std::string> read_name_list(const std::string& path);
std::vector<std::string> split_name_list(const std::string& text);
