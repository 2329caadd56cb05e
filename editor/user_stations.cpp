/*
 * Converts station rows between the editor's Unicode texts and the 8-bit records on disk, and
 * applies the editing form's defaults and filters. Loading turns each record into a row; saving
 * converts every row first and then writes the whole list in one call. Text crosses the system
 * code page both ways, so a character that page lacks may not survive a save and reload.
 */
#include "editor/user_stations.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/debug_output.h"

namespace editor {
namespace {

std::string ansi(const QString& text) { return platform::utf8_to_ansi(text.toStdString()); }
QString unicode(const std::string& text) { return QString::fromStdString(platform::ansi_to_utf8(text)); }

// Works on the first 255 UTF-16 units only. Once a banned character is found there, the result is
// the cleaned head and the rest is dropped: 300 characters with one comma at the start come back
// as 254. A comma at position 280 alone gives nullopt.
std::optional<QString> without(const QString& text, const QString& banned) {
  QString head = text.left(255);
  QString kept;
  kept.reserve(head.size());
  for (QChar c : head)
    if (!banned.contains(c)) kept += c;
  if (kept.size() == head.size()) return std::nullopt;
  return kept;
}

}  // namespace

const StationRow& header_texts() {
  // The texts must stay in the order of the Column enum, which indexes them.
  static const StationRow header = {"Радиостанция", "Битрейт", "URL", "Формат", "Жанр", "Страна", "Город"};
  return header;
}

UserStationRecord record_from_row(const StationRow& row) {
  // The braces zero the record, so no field starts with indeterminate bytes.
  UserStationRecord r{};
  set_field(r.stationName, ansi(row[colName]));
  set_field(r.bitrateText, ansi(row[colBitrate]));
  set_field(r.streamUrl, ansi(row[colUrl]));
  set_field(r.formatText, ansi(row[colFormat]));
  set_field(r.genreName, ansi(row[colGenre]));
  set_field(r.countryName, ansi(row[colCountry]));
  set_field(r.cityName, ansi(row[colCity]));
  return r;
}

StationRow row_from_record(const UserStationRecord& r) {
  StationRow row;
  row[colName] = unicode(field_text(r.stationName));
  row[colBitrate] = unicode(field_text(r.bitrateText));
  row[colUrl] = unicode(field_text(r.streamUrl));
  row[colFormat] = unicode(field_text(r.formatText));
  row[colGenre] = unicode(field_text(r.genreName));
  row[colCountry] = unicode(field_text(r.countryName));
  row[colCity] = unicode(field_text(r.cityName));
  return row;
}

std::vector<StationRow> load_user_stations(const std::string& path) {
  std::vector<StationRow> rows;
  for (const UserStationRecord& r : read_user_station_file(path)) rows.push_back(row_from_record(r));
  return rows;
}

bool save_user_stations(const std::string& path, const std::vector<StationRow>& rows, std::string* why) {
  auto failed = [&](int error) {
    if (why) *why = std::strerror(error);
    return false;
  };
  // The file is replaced by a rename, which a read-only file would not stop: the user's
  // "do not write" is kept as the file's own.
  struct stat st {};
  // Tests the owner's write bit only. When stat fails, as for a file that does not exist yet, the
  // save goes on and can create it.
  if (stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
    platform::debug_output(("Cannot write " + path + ": " + std::strerror(EACCES)).c_str());
    return failed(EACCES);
  }
  std::vector<UserStationRecord> records;
  records.reserve(rows.size());
  for (const StationRow& row : rows) records.push_back(record_from_row(row));
  // Cleared so that an older error is not reported as the reason; a failure that leaves errno at 0
  // is reported as EIO.
  errno = 0;
  if (write_user_station_file(path, records)) return true;
  return failed(errno ? errno : EIO);
}

StationRow row_from_form(const StationForm& f) {
  StationRow row;
  row[colName] = f.name;
  row[colUrl] = f.url;
  // With the lists hidden, their contents are ignored: a bit rate of "320" still gives "128" when
  // formatGiven is false.
  row[colBitrate] = (!f.formatGiven || f.bitrate.isEmpty()) ? QStringLiteral("128") : f.bitrate;
  row[colFormat] = (!f.formatGiven || f.format.isEmpty()) ? QStringLiteral("USR") : f.format;
  row[colGenre] = f.genre.isEmpty() ? QStringLiteral("User") : f.genre;
  row[colCountry] = f.country;
  row[colCity] = f.city;
  return row;
}

// Only the URL filter also bans spaces; as a name, "My, Radio" becomes "My Radio".
std::optional<QString> filtered_url(const QString& text) { return without(text, QStringLiteral(" |,\r\n")); }
std::optional<QString> filtered_name(const QString& text) { return without(text, QStringLiteral("|,\r\n")); }

QStringList load_text_lines(const std::string& path) {
  QStringList lines;
  std::string raw;
  if (!platform::read_whole_file(path, raw)) return lines;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find_first_of("\r\n", start);
    if (end == std::string::npos) end = raw.size();
    lines << unicode(raw.substr(start, end - start));
    // Skips one line ending, at most one CR and then one LF, so blank lines are kept: "a\r\n\r\nb"
    // gives "a", "" and "b". An ending at the very end adds no further line.
    start = end;
    if (start < raw.size() && raw[start] == '\r') ++start;
    if (start < raw.size() && raw[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace editor
