#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Keeps the downloaded station list "stations.dat" and its check list "stations.check"
// current from the station list service: the size test by HEAD request, the question,
// the downloads with their progress window, and the once-a-day test guarded by the
// time stamp "stations.chk". Runs on the window thread; the transfers block it.
//
// Texts handed to the window are 8-bit language-table text.
struct StationListWindow {
  std::function<bool(const std::string& text, const std::string& caption)> ask;  // system-modal yes/no
  std::function<void(const std::string& text)> message;                          // message box
  std::function<void(const std::string& text)> diagnostic;  // only in diagnostic mode; may be empty
  std::function<void()> processMessages;
  std::function<void()> showProgress;  // a new progress window (fmSplash) with its label, shown
  std::function<bool()> progressShowing;
  std::function<void(int percent)> setProgress;
  std::function<void()> closeProgress;  // closes and discards it
  std::function<void(const std::string& text)> setStatusText;
  std::function<void()> clearStationGrid;
  std::function<void()> loadRadios;           // reloads the catalogue
  std::function<long long()> localListSize;   // size of "stations.dat" at the last load, -1 none
};

class StationListUpdate {
 public:
  // listService: scheme and host of the station list service.
  StationListUpdate(std::string dataFolder, std::string listService, StationListWindow window);

  long long GetRemoteSize(const std::string& url);
  void CheckStationsListUpdate();
  void updateStationsList();
  void getStationsCheckList();
  void DailyTimerTimer();
  void UpdateSpecialFile();
  // Message box with the full path of "stations.dat" (a diagnostic tray item).
  void showStationsList();

  std::string listPath() const { return folder_ + "/stations.dat"; }
  std::string tmpPath() const { return folder_ + "/stations.tmp"; }
  std::string stampPath() const { return folder_ + "/stations.chk"; }
  std::string checkPath() const { return folder_ + "/stations.check"; }
  std::string checkTmpPath() const { return folder_ + "/stations.check.tmp"; }

  long long transferSize = 0;
  bool listTransferStopped = false;
  std::int32_t stationListStamp = 0;

 private:
  bool HTTPWorkBegin(long long announced);
  void HTTPWork(long long received);
  void HTTPWorkEnd();
  void closeProgressIfShowing();

  std::string folder_;
  std::string service_;
  StationListWindow w_;
};

// The stamp of "stations.chk": its first 4 bytes, little-endian signed; 0 when there are
// fewer or no file.
std::int32_t read_station_list_stamp(const std::string& path);
// True when at least a day (86,400 s) has passed from stamp to now.
bool station_list_test_due(std::int32_t stamp, std::int64_t now);
