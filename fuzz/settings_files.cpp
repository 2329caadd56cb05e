// The player's settings files: "settings.ini" (through the ini reader) and the two
// binary records "settings.dat" and "settings2.dat", all from the same bytes.
#include <cstdint>

#include "fuzz_scratch.h"
#include "platform/ini_file.h"
#include "player/settings_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string ini = fuzz::scratch_file("settings.ini", data, size);
  IniSettings settings;
  read_settings_ini(ini, settings);
  platform::IniFile file(ini);
  file.ReadInteger("Font", "Heigth", 15);
  file.ReadBool("Proxy", "Use", false);
  file.WriteString("MP3", "Path", file.ReadString("MP3", "Path", ""));
  file.Text();
  ViewState view = default_view_state();
  read_view_state(fuzz::scratch_file("settings.dat", data, size), view);
  SessionState session = default_session_state(45000.0);
  read_session_state(fuzz::scratch_file("settings2.dat", data, size), session);
  last_url(session);
  return 0;
}
