#pragma once
#include <QColor>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/string_grid.h"

class StationRows;

// The decorations of the station grid: the playing row's two-line layout with its
// times, the record blink and time, the favourite star, the selected row's genre and
// format, and the white font of the playing row.
namespace stationgrid {

inline const QColor kRowColor{0x0E, 0x23, 0x31};
inline const QColor kSelectedRowColor{0x00, 0x61, 0xAD};
inline const QColor kSelectionColor{0x00, 0x60, 0xAB};
inline const QColor kWaitingNameColor{0x62, 0xB0, 0xFF};
inline const QColor kSilver{0xC0, 0xC0, 0xC0};
inline const QColor kPrebufferBar{0x00, 0xFF, 0x00};
inline const QColor kRecordTime{0xFF, 0x00, 0x00};

// Elapsed time as minutes and seconds; minutes are not folded into hours.
std::string clock_text(std::uint64_t seconds);
// The record time: with hours from one hour on.
std::string record_time_text(std::uint32_t seconds);
// The playing row's name: from 38 characters on cut to 38 and "..." added.
std::string playing_name(std::string_view name);
// "42 % " for the prebuffer level.
std::string prebuffer_text(std::uint64_t level);
// Length of the prebuffer bar in pixels, or -1 when none is drawn.
int prebuffer_bar_length(std::uint64_t level);

// What the drawing reads from the rest of the player, taken when a cell is drawn.
struct LiveState {
  bool closingDown = false;
  bool radioPlaying = false;
  bool channelActive = false;  // the radio channel plays, stalls or is paused
  bool recordingOn = false;
  bool recordFileOpen = false;
  int currentStationIndex = -1;
  int statusRow = -1;
  int playingRow = -1;
  std::uint64_t prebufferLevel = 0;
  std::string currentTitle;  // Windows-1251
  std::string statusText;    // Windows-1251
  std::uint64_t playStartTick = 0;
  std::uint64_t titleStartTick = 0;
  std::uint64_t recordStartTick = 0;
  std::uint64_t now = 0;  // tick count in milliseconds
};

class StationGridPainter {
 public:
  explicit StationGridPainter(ui::StringGrid* grid) : grid_(grid) {}

  // Inputs, set by the window.
  const StationRows* table = nullptr;
  int stationCount = 0;
  std::string nothingFound;  // the translated "Nothing found" (Windows-1251)
  QPixmap starPicture;
  QPixmap recordPicture;
  std::function<LiveState()> live;
  std::function<bool(int row)> isFavourite;

  // OnDrawCell and OnGetCellColor of the grid.
  void drawCell(QPainter& p, int column, int row, const QRect& rect, const ui::CellState& state);
  void cellColor(int row, int column, QColor& font);

  // Whether the grid shows only the nothing-found row.
  bool showsNothingFound() const;
  // The row is the current row (its index column holds the station).
  bool isCurrentRow(int row, const LiveState& s) const;

  bool blinkOn() const { return blinkOn_; }

 private:
  void drawPlayingRow(QPainter& p, int row, const QRect& r, const LiveState& s);
  void drawSelectedInfo(QPainter& p, int row, const QRect& r, const LiveState& s);

  ui::StringGrid* grid_;
  bool blinkOn_ = false;
  std::uint64_t lastBlinkTick_ = 0;
  int lastWhiteIndex_ = 0;
};

}  // namespace stationgrid
