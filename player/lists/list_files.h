#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The player's three list files of fixed 512-byte records: favourites, history and the
// MP3 list. No header or count: the number of records is the size div 512, and bytes
// after the last whole record are ignored. Every field is 8-bit text, NUL-padded; a text
// as long as its field fills it without a NUL. Files are replaced whole (temp + rename).
namespace lists {

// One list row: four 8-bit cells, in record field order (the MP3 list's fourth is empty).
using Row = std::array<std::string, 4>;

struct FavoriteRecord {
  char favName[128];
  char favBitrate[128];
  char favIndex[128];
  char favUrl[128];
};
struct HistoryRecord {
  char histName[128];
  char histTime[128];
  char histIndex[128];
  char histUrl[128];
};
struct Mp3ListRecord {
  char mp3Title[128];
  char mp3Duration[128];
  char mp3Path[256];
};
static_assert(sizeof(FavoriteRecord) == 512 && sizeof(HistoryRecord) == 512 &&
              sizeof(Mp3ListRecord) == 512);

inline constexpr size_t kHistorySaveMax = 1000;

enum class LoadResult { Loaded, Missing, Unreadable };

// A missing file gives no rows; one that exists but cannot be read gives no rows and
// Unreadable, and its caller then leaves the file alone at the next save.
LoadResult loadFavorites(const std::string& path, std::vector<Row>& rows);
LoadResult loadHistory(const std::string& path, std::vector<Row>& rows);
LoadResult loadMp3List(const std::string& path, std::vector<Row>& rows);

bool saveFavorites(const std::string& path, const std::vector<Row>& rows);
// The first kHistorySaveMax rows only.
bool saveHistory(const std::string& path, const std::vector<Row>& rows);
// Rows without a path are not written.
bool saveMp3List(const std::string& path, const std::vector<Row>& rows);

// The history's time text of a moment, in UTC: "dd-MM-yyyy HH:mm".
std::string historyTimeText(std::time_t when);

// "%02d:%02d" of whole minutes and seconds; minutes are not folded into hours.
std::string durationText(double seconds);

// The list title of an added audio file: "artist - title" of its ID3v1 tag, or either
// one alone, else the file name with its extension. At most 259 characters.
std::string mp3ListTitle(const std::string& path8, bool hasTag, const std::string& tagArtist,
                         const std::string& tagTitle);

// The file paths of an ".m3u" playlist text (8-bit). Lines starting with '#' carry the
// header and the entries' information; a line end may be LF or CRLF; an empty line does
// not count. A relative path is taken from the playlist's folder. An entry naming the
// playlist itself is skipped. At most 259 characters each.
std::vector<std::string> parseM3u(const std::string& text, const std::string& playlistPath8);

// A decimal cell as an integer; false when it is not one (a damaged file).
bool readIndexCell(const std::string& cell, int& value);

}  // namespace lists
