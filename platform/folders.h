#pragma once
#include <string>

// Where the programs keep their files. Each Windows folder variable is taken from the
// environment when it is set (so tests and users can redirect it), else from its
// XDG/HOME equivalent. Paths use "/" and carry no trailing separator.
namespace platform {

std::string app_data_folder();      // %APPDATA%: $APPDATA, else $XDG_DATA_HOME, else ~/.local/share
std::string user_profile_folder();  // %USERPROFILE%: $USERPROFILE, else $HOME
std::string temp_folder();          // %TEMP%: $TEMP, else $TMPDIR, else /tmp
std::string home_folder();          // $HOME, else the user's home in the password file
std::string program_folder();       // folder of the running executable ($ORVA_PROGRAM_FOLDER overrides)

// The per-user data folder "%APPDATA%/Orvalinta".
std::string data_folder();
// Creates the folder and its parents; true when it exists afterwards.
bool ensure_folder(const std::string& path);

// Puts the country and genre lists and the grid pictures that the program folder ships
// in "defaults/" into the data folder where it lacks them, as an installer would on a
// first run; files already there (the user's own) are kept.
void install_shipped_files(const std::string& dataFolder);

// Expands %NAME% references with the rules above and turns backslashes into "/".
std::string expand_path(const std::string& text);

// Joins two path parts with a single "/".
std::string join_path(const std::string& a, const std::string& b);

}  // namespace platform
