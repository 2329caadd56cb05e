#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "player/recording/recorder.h"

// The player's process-wide state. Values that worker threads or audio callbacks
// touch are atomics; texts that cross threads sit behind their own small lock.

class TForm3;
class TfmSplash;

// A text that one thread replaces whole while others read it.
class SharedText {
 public:
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The main window and the splash; fmSplash is null whenever no splash exists.
extern TForm3* Form3;
// Engine callbacks on other threads hold it shared while they use Form3; the window takes
// it whole to clear Form3 as it goes, so no callback reaches a window being destroyed.
std::shared_mutex& formGate();
extern TfmSplash* fmSplash;

// The first argument equalled the debug word.
extern bool diagnosticMode;
// Set first thing by the shutdown: every handler, timer, worker and callback returns at once.
extern std::atomic<bool> closingDown;

// Folders: ProgramFolder ends in "/", the others do not.
extern std::string ProgramFolder;
extern std::string DataFolder;
// Read by the recorder on the download thread, replaced by the Options on the window thread.
extern SharedText RecordFolder;
extern std::string partnersFolder;
extern std::string tvListPath;

// Settings of settings.ini. They change only on the window thread (start-up and a
// confirmed Options dialog); a worker takes the texts it needs when it starts.
extern std::atomic<bool> proxyUse;
extern std::string proxyServer;  // plain "[user:pass@]host:port"
extern bool autoPlay;
extern bool showMsg;
extern bool showMsgMinOnly;
extern int fontHeight;
extern int fontColor;
extern std::atomic<bool> floatSound;
extern bool logoEnable;
extern bool logoDefault;
extern std::string logoBmpPath;
// Not 0 when the updater start is due; the updater-start thread clears it.
extern std::atomic<int> updateDue;

// Country and genre names (the line index is the catalogue's code).
extern std::vector<std::string> countryList;
extern std::vector<std::string> genreList;
extern int countryCount;
extern int genreCount;
// Catalogue filters (999 = all) and the switch that keeps edits from refiltering.
extern int countryFilter;
extern int genreFilter;
extern int bitrateFilter;
extern bool filterActive;
extern bool filterSuppressed;

// Stream state.
extern std::atomic<std::uint32_t> streamChannel;
extern std::atomic<bool> radioPlaying;
extern std::atomic<bool> streamOpen;
extern std::atomic<bool> playRequestReady;
extern SharedText playingName;
extern std::atomic<int> currentStationIndex;
extern std::atomic<int> selectedStation;
extern std::atomic<int> statusRow;
extern std::atomic<int> playingRow;
// The recorder's own flags (player/recorder.h), under the names the other parts use.
inline std::atomic<bool>& lowMemory = recording::recorder().lowMemory;

// Local file playback and recording.
extern std::atomic<bool> mp3Playing;
extern std::atomic<std::uint32_t> mp3Channel;
inline std::atomic<bool>& recordingOn = recording::recorder().recordingOn;

// Window shell.
extern std::atomic<bool> inTray;
extern int pageRows;
extern bool compactMode;
extern bool windowMaximized;
extern int normalHeight;
extern bool autoPlayPending;
