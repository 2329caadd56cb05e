/*
 * Works out the programs' folders from the environment and handles path text. The lookups run
 * afresh on each call and fall from one variable to the next; the application data and profile
 * folders end at home_folder. expand_path uses the same functions, so "%APPDATA%" in a text and
 * data_folder agree on the place.
 */
#include "platform/folders.h"

#include "platform/atomic_file.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string strip_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Names are matched in upper case only. Any other name is looked up as it stands, and an unset one
// expands to nothing.
std::string windows_variable(const std::string& name) {
  if (name == "APPDATA") return app_data_folder();
  if (name == "USERPROFILE") return user_profile_folder();
  if (name == "TEMP" || name == "TMP") return temp_folder();
  return env(name.c_str());
}

}  // namespace

std::string app_data_folder() {
  if (std::string v = env("APPDATA"); !v.empty()) return strip_trailing_slash(v);
  if (std::string v = env("XDG_DATA_HOME"); !v.empty()) return strip_trailing_slash(v);
  return home_folder() + "/.local/share";
}

std::string user_profile_folder() {
  if (std::string v = env("USERPROFILE"); !v.empty()) return strip_trailing_slash(v);
  return home_folder();
}

std::string home_folder() {
  std::string h = env("HOME");
  if (h.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  // Falls back to "/tmp", so callers that append a subfolder never start from an empty string.
  return h.empty() ? "/tmp" : strip_trailing_slash(h);
}

std::string temp_folder() {
  if (std::string v = env("TEMP"); !v.empty()) return strip_trailing_slash(v);
  if (std::string v = env("TMPDIR"); !v.empty()) return strip_trailing_slash(v);
  return "/tmp";
}

std::string program_folder() {
  if (std::string v = env("ORVA_PROGRAM_FOLDER"); !v.empty()) return strip_trailing_slash(v);
  std::error_code ec;
  // The link names the running binary whatever the working directory is; if it cannot be read, the
  // working directory serves instead.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string data_folder() { return app_data_folder() + "/Orvalinta"; }

bool ensure_folder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories also returns false for a folder that already exists, so the answer comes
  // from this test.
  return std::filesystem::is_directory(path, ec);
}

void install_shipped_files(const std::string& dataFolder) {
  const std::vector<std::string> names = {"country.dat", "genre.dat", "ok.png", "bad.png", "users.png", "record.png"};
  remove_leftover_temporaries(dataFolder, names);
  for (const std::string& name : names) {
    std::string target = join_path(dataFolder, name);
    std::error_code ec;
    // Only absent files are filled in. One whose default cannot be read is passed over and tried
    // again on the next call.
    if (std::filesystem::exists(target, ec)) continue;
    std::string bytes;
    if (read_whole_file(join_path(join_path(program_folder(), "defaults"), name), bytes))
      write_file_atomically(target, bytes);
  }
}

std::string expand_path(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '%') {
      size_t end = text.find('%', i + 1);
      // A name needs at least one character, so the first sign of "%%" is copied as it is, as is a
      // "%" with no partner.
      if (end != std::string::npos && end > i + 1) {
        // With TEMP set to "/var/tmp", "%TEMP%\a.pls" becomes "/var/tmp/a.pls". The inserted value
        // is not scanned again, and its backslashes stay.
        out += windows_variable(text.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
    }
    out += text[i] == '\\' ? '/' : text[i];
    ++i;
  }
  return out;
}

std::string join_path(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  // "/a/" and "/b" give "/a/b"; a left part of "/" shrinks to nothing and the separator restores
  // it.
  std::string left = a;
  while (!left.empty() && left.back() == '/') left.pop_back();
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  return left + "/" + b.substr(start);
}

}  // namespace platform
