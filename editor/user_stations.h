#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/user_station_file.h"

// The editor's side of "stations.usr": table rows of seven texts, the records they
// are stored as, the editing form's rules for a new row, and the country and genre
// lists. Everything 8-bit is text of the system's code page.
namespace editor {

enum Column { colName, colBitrate, colUrl, colFormat, colGenre, colCountry, colCity, kColumnCount };

using StationRow = std::array<QString, kColumnCount>;

// The table's header row.
const StationRow& header_texts();

UserStationRecord record_from_row(const StationRow& row);
StationRow row_from_record(const UserStationRecord& record);

// The whole records of the file; none when it is missing.
std::vector<StationRow> load_user_stations(const std::string& path);
// Replaces the file with the rows in table order; false, with the reason in why, when it
// cannot be written. A file the user made read-only is not replaced.
bool save_user_stations(const std::string& path, const std::vector<StationRow>& rows, std::string* why = nullptr);

// What the editing form holds when Add or Replace is pressed.
struct StationForm {
  QString name, url;
  bool formatGiven = false;  // the bit rate and format lists are shown
  QString bitrate, format;
  QString genre, country, city;
};

// The row that Add inserts and Replace writes: unset bit rate, format and genre
// take "128", "USR" and "User".
StationRow row_from_form(const StationForm& form);

// The field filters of the editing form: the text without the characters the table
// and the service cannot hold, or nothing when no character had to go (the field is
// then left alone, even when longer than the 255 characters looked at).
std::optional<QString> filtered_url(const QString& text);
std::optional<QString> filtered_name(const QString& text);

// The lines of a text file in the system's code page (CR LF, LF or CR end a line);
// empty when the file is missing.
QStringList load_text_lines(const std::string& path);

}  // namespace editor
