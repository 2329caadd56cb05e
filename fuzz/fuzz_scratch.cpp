/*
 * Creates the scratch folder on first use, points the process's folder variables at it, and writes
 * input files into it, aborting if the folder or file cannot be made.
 */
#include "fuzz_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

const std::string& scratch_folder() {
  static const std::string folder = [] {
    std::string t = "/tmp/orva-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA", "USERPROFILE", "TEMP"}) setenv(name, t.c_str(), 1);
    // The exit handler captures nothing, so it needs a static copy; built before the handler is
    // registered, it is destroyed only after the handler has run.
    static std::string remove = t;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(remove, ec);
    });
    return t;
  }();
  return folder;
}

std::string scratch_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = scratch_folder() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzz
