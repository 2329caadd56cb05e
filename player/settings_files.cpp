/*
 * Loads and stores the player's settings: two fixed-size records copied byte for byte, and an ini
 * file read and written key by key. The records are read over defaults the caller has filled in,
 * so a short file leaves the tail at its default. Dates are whole day numbers, obtained by
 * subtracting two results of one calendar function, and update_due_step compares such numbers.
 * Proxy credentials are sealed on the way to the ini file and opened on the way back.
 */
#include "player/settings_files.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/data_protection.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"

namespace {

// Reads up to size bytes of the file over out; true when at least one byte came.
bool read_record(const std::string& path, void* out, std::size_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  auto* p = static_cast<char*>(out);
  char buffer[256];
  // A read may return less than asked, so it is repeated until the record is full. A read error
  // ends the loop like the end of the file, and the bytes already copied stay in out.
  while (got < size) {
    ssize_t r = read(fd, buffer, std::min(sizeof buffer, size - got));
    if (r <= 0) break;
    std::memcpy(p + got, buffer, static_cast<std::size_t>(r));
    got += static_cast<std::size_t>(r);
  }
  close(fd);
  return got > 0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long days_from_civil(long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at its end.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked for 1970-01-01: the shifted year is 1969, era 4, yoe 369, doy 306, doe 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

}  // namespace

ViewState default_view_state() {
  ViewState s;
  // Clears the padding bytes as well, which are written to the file with the rest of the record.
  std::memset(&s, 0, sizeof s);
  s.volume = 50;
  s.genreFilter = 999;
  s.bitrateFilter = 999;
  return s;
}

SessionState default_session_state(double today) {
  SessionState s;
  std::memset(&s, 0, sizeof s);
  s.lastUpdateCheck = today;
  return s;
}

bool read_view_state(const std::string& path, ViewState& state) { return read_record(path, &state, sizeof state); }

bool read_session_state(const std::string& path, SessionState& state) {
  bool ok = read_record(path, &state, sizeof state);
  state.lastUrl[sizeof state.lastUrl - 1] = '\0';  // a damaged file must not leave it open-ended
  return ok;
}

bool write_view_state(const std::string& path, const ViewState& state) {
  return platform::write_file_atomically(path, &state, sizeof state);
}

bool write_session_state(const std::string& path, const SessionState& state) {
  return platform::write_file_atomically(path, &state, sizeof state);
}

void set_last_url(SessionState& state, const std::string& url) {
  std::memset(state.lastUrl, 0, sizeof state.lastUrl);
  // The field has 136 bytes and at most 128 are copied, so at least 8 zero bytes end the text.
  std::memcpy(state.lastUrl, url.data(), std::min(url.size(), kLastUrlMax));
}

std::string last_url(const SessionState& state) {
  return std::string(state.lastUrl, strnlen(state.lastUrl, sizeof state.lastUrl));
}

double date_from_ymd(int year, int month, int day) {
  // 1970-01-01 gives 25569, since 1899-12-30 lies that many days before day 0.
  return static_cast<double>(days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             days_from_civil(1899, 12, 30));
}

double today_date() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  return date_from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int update_due_step(double today, double lastUpdateCheck) {
  // A last check at day 44999 seen on day 45000 gives 1 and is not due; 44998 gives 2 and is. The
  // absolute value lets a clock that was set back by days count too.
  double days = std::trunc(std::fabs(today - lastUpdateCheck));
  // A damaged record (NaN) counts as due, so the check is not lost for good.
  if (std::isnan(days)) return 1;
  return days > 1 ? 1 : 0;
}

void read_settings_ini(const std::string& path, IniSettings& s) {
  // Reset ahead of the existence test, so these three lose their held values even without a file.
  s.proxyUse = false;
  s.autoPlay = false;
  s.proxyServer.clear();
  platform::IniFile ini(path);
  if (!ini.FileExisted()) return;
  s.proxyUse = ini.ReadBool("Proxy", "Use", s.proxyUse);
  s.proxyServer = open_proxy_server(ini.ReadString("Proxy", "Server", ""));
  std::string folder = ini.ReadString("MP3", "Path", "");
  if (!folder.empty()) s.recordFolder = folder.substr(0, kRecordFolderMax);
  s.autoPlay = ini.ReadBool("Radio", "AutoPlay", s.autoPlay);
  s.showMsg = ini.ReadBool("Radio", "ShowMsg", s.showMsg);
  s.showMsgMinOnly = ini.ReadBool("Radio", "ShowMsgMinOnly", s.showMsgMinOnly);
  // The key is spelled "Heigth" in the writer too; both must stay alike or the stored height is no
  // longer found.
  s.fontHeight = ini.ReadInteger("Font", "Heigth", s.fontHeight);
  s.fontColor = ini.ReadInteger("Font", "Color", s.fontColor);
  s.floatSound = ini.ReadBool("Sound", "Float", s.floatSound);
  s.logoEnable = ini.ReadBool("Logo", "Enable", s.logoEnable);
  s.logoDefault = ini.ReadBool("Logo", "Default", s.logoDefault);
  s.logoBmpPath = ini.ReadString("Logo", "BMPPath", s.logoBmpPath);
}

bool write_settings_ini(const std::string& path, const IniSettings& s) {
  platform::IniFile ini(path);
  ini.WriteBool("Proxy", "Use", s.proxyUse);
  // The limit applies to the plain text, before sealing, because a sealed value that was cut could
  // not be opened again.
  std::string server = s.proxyServer.substr(0, kServerMax);
  if (server.find('@') != std::string::npos) {
    // Credentials never reach the file in the clear: without a key the value is dropped.
    std::string sealed = platform::protect_text(server);
    if (sealed.empty()) platform::debug_output("settings.ini: the proxy credentials cannot be protected; not saved");
    server = sealed;
  }
  ini.WriteString("Proxy", "Server", server);
  ini.WriteString("MP3", "Path", s.recordFolder);
  ini.WriteBool("Radio", "AutoPlay", s.autoPlay);
  ini.WriteBool("Radio", "ShowMsg", s.showMsg);
  ini.WriteBool("Radio", "ShowMsgMinOnly", s.showMsgMinOnly);
  ini.WriteInteger("Font", "Heigth", s.fontHeight);
  ini.WriteInteger("Font", "Color", s.fontColor);
  ini.WriteBool("Sound", "Float", s.floatSound);
  ini.WriteBool("Logo", "Enable", s.logoEnable);
  ini.WriteBool("Logo", "Default", s.logoDefault);
  ini.WriteString("Logo", "BMPPath", s.logoBmpPath);
  return ini.UpdateFile();
}
