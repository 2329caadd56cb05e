#pragma once
#include <filesystem>

#include "testkit/temp_folder.h"

namespace testkit {

// A test program's own user folders: data, home (and so the record folder), temporary
// and config folders, and no runtime folder, for the process and the programs it starts.
struct UserFolders {
  TempFolder tmp;
  ScopedEnv appData{"APPDATA", tmp.file("appdata")};
  ScopedEnv profile{"USERPROFILE", tmp.file("home")};
  bool madeTemp = std::filesystem::create_directories(tmp.file("temp"));
  ScopedEnv temp{"TEMP", tmp.file("temp")};
  ScopedEnv noXdg{"XDG_RUNTIME_DIR", ""};
  ScopedEnv config{"XDG_CONFIG_HOME", tmp.file("config")};
};

}  // namespace testkit
