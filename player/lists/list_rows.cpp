/*
 * Works on plain row vectors in which the newest entry sits at row 0, so history steps and
 * recordings are inserted at the front and shift all other rows down by one. Row numbers held
 * elsewhere are stale after such an insert; searches by station index or path find a row again.
 */
#include "player/lists/list_rows.h"

#include <cstdio>

namespace lists {

int removeStationRows(std::vector<Row>& rows, int index) {
  int removed = 0;
  for (size_t i = 0; i < rows.size();) {
    int v;
    if (readIndexCell(rows[i][2], v) && v == index) {
      // The next row moves into place i, so i advances only when nothing was erased; neighbouring
      // matches would be missed otherwise.
      rows.erase(rows.begin() + static_cast<long>(i));
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

int findStationRow(const std::vector<Row>& rows, int index) {
  for (size_t i = 0; i < rows.size(); ++i) {
    int v;
    if (readIndexCell(rows[i][2], v) && v == index) return static_cast<int>(i);
  }
  return -1;
}

bool hasUrl(const std::vector<Row>& rows, const std::string& url) {
  for (const Row& r : rows)
    if (r[3] == url) return true;
  return false;
}

bool historyStep(std::vector<Row>& rows, const std::string& listText, const std::string& timeText,
                 int index, const std::string& url) {
  // Only row 0 is compared: starts of A, A, B, A leave three rows, A, B, A.
  if (!rows.empty() && rows[0][0] == listText) {
    rows[0][1] = timeText;
    return false;
  }
  rows.insert(rows.begin(), Row{listText, timeText, std::to_string(index), url});
  return true;
}

void insertRecording(std::vector<Row>& rows, const std::string& path8, const std::string& title8) {
  rows.insert(rows.begin(), Row{title8, "--:--", path8, ""});
}

int findPathRow(const std::vector<Row>& rows, const std::string& path8, int from) {
  for (int i = static_cast<int>(rows.size()) - 1; i >= from && i >= 0; --i)
    if (rows[static_cast<size_t>(i)][2] == path8) return i;
  return -1;
}

int nextPlaylistRow(int row, int rowCount) {
  int next = row + 1;
  return next >= rowCount || next < 0 ? 0 : next;
}

std::string elapsedText(uint64_t nowTick, uint64_t startTick) {
  // 125000 ms give 125 s, shown as "02:05".
  uint32_t s = static_cast<uint32_t>(nowTick - startTick) / 1000u;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", s / 60, s % 60);
  return text;
}

std::string downloadedText(int64_t bytes) {
  // 1572864 bytes are 1536 KiB, shown as "1.50 MB".
  int64_t k = bytes / 1024;
  if (k <= 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(k) / 1024.0);
  return text;
}

}  // namespace lists
