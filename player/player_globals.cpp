/*
 * Holds the program-wide state that the player's parts share, with the values it has at start-up.
 * Atomics make single reads and writes whole across threads, but not a group of them:
 * streamChannel and radioPlaying, read one after the other, may belong to different moments. The
 * plain strings, vectors and numbers carry no such protection of their own.
 */
#include "player/player_globals.h"

TForm3* Form3 = nullptr;
// The mutex is created on the first call, which the language makes thread-safe, and is never
// deleted, so the reference stays valid until the process ends.
std::shared_mutex& formGate() {
  static std::shared_mutex* gate = new std::shared_mutex;  // callbacks may outlive static destructors
  return *gate;
}
TfmSplash* fmSplash = nullptr;

bool diagnosticMode = false;
std::atomic<bool> closingDown{false};

std::string ProgramFolder;
std::string DataFolder;
SharedText RecordFolder;
std::string partnersFolder;
std::string tvListPath;

std::atomic<bool> proxyUse{false};
std::string proxyServer;
bool autoPlay = false;
bool showMsg = true;
bool showMsgMinOnly = false;
int fontHeight = 15;
int fontColor = 16689961;
std::atomic<bool> floatSound{false};
bool logoEnable = true;
bool logoDefault = true;
std::string logoBmpPath;
std::atomic<int> updateDue{0};

std::vector<std::string> countryList;
std::vector<std::string> genreList;
int countryCount = 0;
int genreCount = 0;
int countryFilter = 999;
int genreFilter = 999;
int bitrateFilter = 999;
bool filterActive = false;
bool filterSuppressed = false;

std::atomic<std::uint32_t> streamChannel{0};
std::atomic<bool> radioPlaying{false};
std::atomic<bool> streamOpen{false};
std::atomic<bool> playRequestReady{false};
SharedText playingName;
std::atomic<int> currentStationIndex{0};
std::atomic<int> selectedStation{0};
std::atomic<int> statusRow{0};
std::atomic<int> playingRow{-1};

std::atomic<bool> mp3Playing{false};
std::atomic<std::uint32_t> mp3Channel{0};

std::atomic<bool> inTray{false};
int pageRows = 20;
bool compactMode = false;
bool windowMaximized = false;
int normalHeight = 0;
bool autoPlayPending = false;
