#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/proxy_settings.h"

// The player's three settings files in the data folder: "settings.dat" (the window's
// view state, 96 bytes), "settings2.dat" (update check date, window position and last
// station, 224 bytes), both little-endian records without header, and "settings.ini".

static_assert(std::endian::native == std::endian::little, "the records are stored as they lie in memory");

struct ViewState {
  std::int32_t activeTab;        // 0 Radio, 1 Favorites, 2 History, 3 MP3, 4 TV
  std::int32_t volume;           // 0..100
  std::int32_t savedRecordMode;  // 0 current, 1 current and all next, 2 now
  char searchText[64];           // first 32 bytes of the search text; never read back
  std::int32_t bitrateFilter;
  std::int32_t genreFilter;
  std::uint8_t formStyle;  // 0 normal, 3 stay on top
  std::uint8_t formStylePad[3];
  std::int32_t spareValue;
  std::int32_t lastIndexCopy;
};
static_assert(sizeof(ViewState) == 96);
static_assert(offsetof(ViewState, searchText) == 12);
static_assert(offsetof(ViewState, bitrateFilter) == 76);
static_assert(offsetof(ViewState, genreFilter) == 80);
static_assert(offsetof(ViewState, formStyle) == 84);
static_assert(offsetof(ViewState, spareValue) == 88);
static_assert(offsetof(ViewState, lastIndexCopy) == 92);

struct SessionState {
  double lastUpdateCheck;  // days since 1899-12-30, whole days
  std::int32_t windowLeft;
  std::int32_t windowTop;
  std::int32_t windowHeight;
  std::int32_t windowWidth;  // 0: no position stored
  std::uint8_t reserved1[32];
  char lastUrl[136];  // at most 128 bytes, NUL-terminated
  std::int32_t lastStationIndex;
  std::uint8_t reserved2[28];
};
static_assert(sizeof(SessionState) == 224);
static_assert(offsetof(SessionState, windowLeft) == 8);
static_assert(offsetof(SessionState, windowWidth) == 20);
static_assert(offsetof(SessionState, lastUrl) == 56);
static_assert(offsetof(SessionState, lastStationIndex) == 192);

inline constexpr std::size_t kLastUrlMax = 128;

// Zeros with volume 50 and both filters 999.
ViewState default_view_state();
// Zeros with lastUpdateCheck = today.
SessionState default_session_state(double today);

// Reads the record over the defaults already in it: up to its size, fewer bytes when
// the file is shorter; a missing or empty file leaves it alone. True when bytes were read.
bool read_view_state(const std::string& path, ViewState& state);
bool read_session_state(const std::string& path, SessionState& state);
// Replaces the file whole; false when it cannot be written.
bool write_view_state(const std::string& path, const ViewState& state);
bool write_session_state(const std::string& path, const SessionState& state);

// A bounded copy into lastUrl: at most 128 bytes and a NUL, the rest zero.
void set_last_url(SessionState& state, const std::string& url);
std::string last_url(const SessionState& state);

// Today's local date as days since 1899-12-30.
double today_date();
// The date of a local calendar day as days since 1899-12-30.
double date_from_ymd(int year, int month, int day);
// 1 when the whole days between today and the last check are more than 1 (in either
// direction), else 0: what one start adds to updateDue.
int update_due_step(double today, double lastUpdateCheck);

// The values of settings.ini, in the order of the file.
struct IniSettings {
  bool proxyUse = false;
  std::string proxyServer;  // plain
  std::string recordFolder;
  bool autoPlay = false;
  bool showMsg = true;
  bool showMsgMinOnly = false;
  int fontHeight = 15;
  int fontColor = 16689961;
  bool floatSound = false;
  bool logoEnable = true;
  bool logoDefault = true;
  std::string logoBmpPath;
};

inline constexpr std::size_t kServerMax = kProxyServerMax;
inline constexpr std::size_t kRecordFolderMax = 259;

// Reads the file over the values held: proxyUse, autoPlay and proxyServer start from
// false/empty, every other key keeps the held value when missing, and an empty "Path"
// keeps the held record folder. A protected "Server" is opened; one that cannot be
// opened counts as empty. A missing file changes only those three.
void read_settings_ini(const std::string& path, IniSettings& settings);
// Writes the twelve keys in order (a "Server" with a user part protected). False when
// the file cannot be written.
bool write_settings_ini(const std::string& path, const IniSettings& settings);
