/*
 * Stores the favourites, history and MP3 lists as files of fixed-size records and holds the text
 * helpers for their cells. Loading reads a file whole and cuts it into records, and saving builds
 * all records in memory and replaces the file in one atomic write. Both directions follow the same
 * layout tables, so a changed field size makes existing files unreadable as lists. The files have
 * no header, and the number of entries follows from the length alone.
 */
#include "player/lists/list_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"

namespace lists {

namespace {

constexpr size_t kRecordSize = 512;
using Layout = std::array<size_t, 4>;  // field sizes; 0 for an unused fourth cell
// The sizes of a layout must add up to kRecordSize, here 4 x 128 and below 128 + 128 + 256; a
// larger sum would read and write past the record.
constexpr Layout kStationLayout = {128, 128, 128, 128};
constexpr Layout kMp3Layout = {128, 128, 256, 0};

// Reads a list file whole; a path that names no regular file counts as unreadable.
LoadResult readListFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a file that does not exist counts as Missing. Refused access, for example, is Unreadable,
  // which keeps the window from saving over it.
  if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
  struct stat st;
  // Asks about the descriptor already open, so the answer concerns the very file that is read
  // next.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LoadResult::Unreadable;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal has not failed and is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      // A partly read list is thrown away, so the caller does not take it for the whole.
      bytes.clear();
      return LoadResult::Unreadable;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return LoadResult::Loaded;
}

LoadResult loadRecords(const std::string& path, const Layout& layout, std::vector<Row>& rows) {
  rows.clear();
  std::string bytes;
  LoadResult result = readListFile(path, bytes);
  if (result != LoadResult::Loaded) return result;
  // An incomplete record at the end is ignored: 1300 bytes give 2 records, and the last 276 bytes
  // are dropped.
  size_t n = bytes.size() / kRecordSize;
  rows.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const char* rec = bytes.data() + k * kRecordSize;
    Row row;
    size_t offset = 0;
    for (size_t c = 0; c < layout.size(); ++c) {
      if (layout[c] == 0) continue;
      const char* field = rec + offset;
      // A field filled to its last byte has no closing zero, so the length is limited to the
      // field.
      row[c].assign(field, strnlen(field, layout[c]));
      offset += layout[c];
    }
    rows.push_back(std::move(row));
  }
  return LoadResult::Loaded;
}

void putRecord(std::string& out, const Row& row, const Layout& layout) {
  size_t base = out.size();
  // The zero fill pads short fields and ends their text.
  out.resize(base + kRecordSize, '\0');
  size_t offset = 0;
  for (size_t c = 0; c < layout.size(); ++c) {
    if (layout[c] == 0) continue;
    // Longer text is cut without notice: a URL of 300 bytes keeps its first 128.
    std::memcpy(&out[base + offset], row[c].data(), std::min(row[c].size(), layout[c]));
    offset += layout[c];
  }
}

}  // namespace

LoadResult loadFavorites(const std::string& path, std::vector<Row>& rows) {
  return loadRecords(path, kStationLayout, rows);
}
LoadResult loadHistory(const std::string& path, std::vector<Row>& rows) {
  return loadRecords(path, kStationLayout, rows);
}
LoadResult loadMp3List(const std::string& path, std::vector<Row>& rows) {
  return loadRecords(path, kMp3Layout, rows);
}

bool saveFavorites(const std::string& path, const std::vector<Row>& rows) {
  std::string out;
  out.reserve(rows.size() * kRecordSize);
  for (const Row& row : rows) putRecord(out, row, kStationLayout);
  return platform::write_file_atomically(path, out);
}

bool saveHistory(const std::string& path, const std::vector<Row>& rows) {
  std::string out;
  // Only the front of the list is written; rows beyond the limit stay in memory and are gone after
  // a restart.
  size_t n = std::min(rows.size(), kHistorySaveMax);
  out.reserve(n * kRecordSize);
  for (size_t i = 0; i < n; ++i) putRecord(out, rows[i], kStationLayout);
  return platform::write_file_atomically(path, out);
}

bool saveMp3List(const std::string& path, const std::vector<Row>& rows) {
  std::string out;
  // Rows without a path are left out, so the file may hold fewer entries than the list.
  for (const Row& row : rows)
    if (!row[2].empty()) putRecord(out, row, kMp3Layout);
  return platform::write_file_atomically(path, out);
}

std::string historyTimeText(std::time_t when) {
  std::tm tm{};
  // The time is UTC, not local. The month counts from 0 and the year from 1900, hence the
  // additions below.
  gmtime_r(&when, &tm);
  char text[128];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return text;
}

std::string durationText(double seconds) {
  // Negative, infinite and NaN lengths become 0, as converting the last two to long would be
  // undefined. Minutes run past 59: 75.9 gives "01:15" and 3725 gives "62:05".
  long s = seconds > 0 && std::isfinite(seconds) ? static_cast<long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
  return std::string(text).substr(0, 11);
}

std::string mp3ListTitle(const std::string& path8, bool hasTag, const std::string& tagArtist,
                         const std::string& tagTitle) {
  size_t slash = path8.rfind('/');
  std::string title = slash == std::string::npos ? path8 : path8.substr(slash + 1);
  if (hasTag) {
    // A single tag replaces the file name by itself; with both set, the title becomes "artist -
    // title".
    if (!tagArtist.empty()) title = tagArtist;
    if (!tagTitle.empty()) title = tagTitle;
    if (!tagArtist.empty() && !tagTitle.empty()) title = tagArtist + " - " + tagTitle;
  }
  return title.substr(0, 259);
}

std::vector<std::string> parseM3u(const std::string& text, const std::string& playlistPath8) {
  std::vector<std::string> paths;
  size_t slash = playlistPath8.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : playlistPath8.substr(0, slash);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Lists with Windows line ends leave a carriage return that would otherwise become part of the
    // path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Relative entries count from the playlist's folder: "a.mp3" in "/music/list.m3u" becomes
    // "/music/a.mp3".
    if (line[0] != '/' && !folder.empty()) line = folder + "/" + line;
    line = line.substr(0, 259);
    // An entry that names the playlist itself is skipped, so the list does not contain itself.
    if (line == playlistPath8) continue;
    paths.push_back(std::move(line));
  }
  return paths;
}

bool readIndexCell(const std::string& cell, int& value) {
  const char* begin = cell.data();
  const char* end = begin + cell.size();
  while (begin < end && *begin == ' ') ++begin;
  auto [p, ec] = std::from_chars(begin, end, value);
  // The number must fill the cell up to its end: " 12" is accepted, "12a" and an empty cell are
  // not. After a failure value may be unset or hold a partial number, so use it only on true.
  // Negative numbers pass, which leaves the range check to the caller.
  return ec == std::errc() && p == end && begin != end;
}

}  // namespace lists
