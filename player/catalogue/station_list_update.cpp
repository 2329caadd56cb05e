/*
 * Decides from a size comparison whether the service has a different station list, asks the user,
 * and downloads it into a temporary file that is renamed over the old one. The daily timer enters
 * through the stamp test and goes on to the size test, which calls the download after a yes. The
 * download's callbacks share transferSize for the percentage and listTransferStopped to tell the
 * caller to discard the result. After the rename the check list is fetched and the catalogue
 * reloaded, in that order.
 */
#include "player/catalogue/station_list_update.h"

#include <cstdio>
#include <ctime>

#include "platform/atomic_file.h"
#include "player/services/http_transfer.h"
#include "support/lang.h"

namespace {

std::string tr(const char* key) { return lang_lookup(key); }

void diag(const StationListWindow& w, const std::string& text) {
  if (w.diagnostic) w.diagnostic(text);
}

}  // namespace

std::int32_t read_station_list_stamp(const std::string& path) {
  std::string bytes;
  if (!platform::read_whole_file(path, bytes) || bytes.size() < 4) return 0;
  std::uint32_t v = 0;
  // Starts from the highest byte, so bytes 10 01 00 00 (hex) give 0x0110 = 272. Without the
  // unsigned cast a byte from 0x80 up could be sign-extended and overwrite the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

bool station_list_test_due(std::int32_t stamp, std::int64_t now) {
  // Compared in milliseconds with a little slack: 86,399 s gives 86,399,000 and is not due, 86,400
  // s gives 86,400,000 and is. A missing stamp reads as 0 and so is long due; a stamp in the
  // future gives a negative difference and is not.
  return (now - static_cast<std::int64_t>(stamp)) * 1000 > 86399900;
}

StationListUpdate::StationListUpdate(std::string dataFolder, std::string listService, StationListWindow window)
    : folder_(std::move(dataFolder)), service_(std::move(listService)), w_(std::move(window)) {
  while (!service_.empty() && service_.back() == '/') service_.pop_back();
}

long long StationListUpdate::GetRemoteSize(const std::string& url) {
  diag(w_, "getting remote file size...");
  long long size = http_remote_size(url);
  diag(w_, "remote file size: " + std::to_string(size));
  return size;
}

void StationListUpdate::CheckStationsListUpdate() {
  long long remote = GetRemoteSize(service_ + "/convert");
  diag(w_, "getting remote file size...");
  // A size of 0 or less counts as no answer and ends the test without a word to the user.
  if (remote <= 0 || remote == w_.localListSize()) return;
  if (w_.ask(tr("Do you wish to update stations list now?"), tr("New stations list available")))
    updateStationsList();
}

void StationListUpdate::closeProgressIfShowing() {
  if (w_.progressShowing()) w_.closeProgress();
}

bool StationListUpdate::HTTPWorkBegin(long long announced) {
  // Keeps the low 32 bits as a signed number; sizes below 2^31 pass unchanged.
  transferSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(announced & 0xFFFFFFFFu));
  if (transferSize != w_.localListSize()) {
    w_.showProgress();
    return true;
  }
  // Makes updateStationsList delete the temporary file, rather than rename it, even if the
  // transfer returns as done.
  listTransferStopped = true;
  w_.message(tr("Your stations list is up to date"));
  closeProgressIfShowing();
  return false;
}

void StationListUpdate::HTTPWork(long long received) {
  // Multiplies before dividing, or the quotient would be 0 until the end: 500,000 of 2,000,000
  // bytes gives 25. The zero test keeps an unannounced size from dividing by zero.
  if (w_.progressShowing() && transferSize != 0) w_.setProgress(static_cast<int>(received * 100 / transferSize));
}

void StationListUpdate::HTTPWorkEnd() { w_.setStatusText("-Orvalinta-"); }

void StationListUpdate::updateStationsList() {
  w_.processMessages();
  // An earlier run may have left this set, which would discard the new download.
  listTransferStopped = false;
  TransferEvents events;
  events.begin = [this](long long n) { return HTTPWorkBegin(n); };
  events.work = [this](long long n) { HTTPWork(n); };
  events.end = [this] { HTTPWorkEnd(); };
  TransferResult result = http_get_to_file(service_ + "/convert", tmpPath(), events);
  if (result == TransferResult::NoFile) return;
  if (result == TransferResult::Failed) {
    listTransferStopped = true;
    // Gone before the box shows: the disk is not kept full while it waits for the user.
    std::remove(tmpPath().c_str());
    w_.message(tr("Cannot download stations list"));
    closeProgressIfShowing();
    return;
  }
  if (result == TransferResult::Stopped || listTransferStopped) {
    std::remove(tmpPath().c_str());
    closeProgressIfShowing();
    return;
  }
  // The complete download takes the old list's place in one step, so there is never a
  // moment, nor a failure, that leaves a half-written list behind.
  if (std::rename(tmpPath().c_str(), listPath().c_str()) != 0) {
    std::remove(tmpPath().c_str());
    w_.message(tr("Cannot download stations list"));
    closeProgressIfShowing();
    return;
  }
  w_.clearStationGrid();
  getStationsCheckList();
  w_.loadRadios();
  closeProgressIfShowing();
  w_.message(tr("Stations list has been updated successfully"));
}

// Failure here is silent and does not hold up the list update: the previous check list stays,
// since it is replaced by the rename alone. The begin callback overwrites transferSize, so a
// progress window still open counts this file from its own size.
void StationListUpdate::getStationsCheckList() {
  TransferEvents events;
  events.begin = [this](long long n) {
    transferSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(n & 0xFFFFFFFFu));
    return true;
  };
  events.work = [this](long long n) { HTTPWork(n); };
  TransferResult result = http_get_to_file(service_ + "/check_file", checkTmpPath(), events);
  if (result == TransferResult::NoFile) return;
  if (result != TransferResult::Done || std::rename(checkTmpPath().c_str(), checkPath().c_str()) != 0)
    std::remove(checkTmpPath().c_str());
}

void StationListUpdate::DailyTimerTimer() {
  stationListStamp = read_station_list_stamp(stampPath());
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  diag(w_, std::to_string(now - stationListStamp) + " seconds elapsed since last check");
  if (!station_list_test_due(stationListStamp, now)) return;
  CheckStationsListUpdate();
  // The stamp is renewed whatever the test brought, so a refused question or an unreachable
  // service waits a day before the next try.
  std::remove(stampPath().c_str());
  UpdateSpecialFile();
}

void StationListUpdate::UpdateSpecialFile() {
  auto now = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::time(nullptr)));
  char bytes[4];
  // Lowest byte first, the order read_station_list_stamp puts together again: 0x01020304 is
  // written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((now >> (8 * i)) & 0xFF);
  platform::write_file_atomically(stampPath(), bytes, sizeof bytes);
}

void StationListUpdate::showStationsList() { w_.message(listPath()); }
