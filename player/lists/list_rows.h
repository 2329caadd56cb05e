#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "player/lists/list_files.h"

// What the favourites, history and MP3 lists do to their rows, apart from any grid.
// Cell 2 of a favourite or history row is the station index as decimal text.
namespace lists {

// Removes every row whose index cell reads as index; returns how many went.
int removeStationRows(std::vector<Row>& rows, int index);
// The first row whose index cell reads as index, or -1.
int findStationRow(const std::vector<Row>& rows, int index);
// Whether any row holds url in its URL cell (exact, case-sensitive).
bool hasUrl(const std::vector<Row>& rows, const std::string& url);

// The history step of a station start: a start of the station in row 0 (same list text)
// only refreshes its time; any other start inserts a new row 0. True when inserted.
bool historyStep(std::vector<Row>& rows, const std::string& listText, const std::string& timeText,
                 int index, const std::string& url);

// A recording that has just been named goes on top: title, "--:--", path.
void insertRecording(std::vector<Row>& rows, const std::string& path8, const std::string& title8);
// The last row holding path8 from row `from` on, or -1.
int findPathRow(const std::vector<Row>& rows, const std::string& path8, int from = 0);

// The row the playlist moves on to after `row`: the next, or the first after the last.
int nextPlaylistRow(int row, int rowCount);

// The texts of the list drawing.
// "%02d:%02d" of the whole seconds between two tick counts (ms); minutes not folded.
std::string elapsedText(uint64_t nowTick, uint64_t startTick);
// "%.2f MB" of the whole KiB of a byte count; empty below 1 KiB.
std::string downloadedText(int64_t bytes);

}  // namespace lists
