#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  bool operator==(const LiveState&) const = default;
};

class StationGridPainter {
 public:
  explicit StationGridPainter(ui::StringGrid* grid);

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

  // OnDrawsWholeCell of the grid: the playing row's name cell is drawn over whole.
  bool drawsWholeCell(int column, int row) const;

  // Whether the grid shows only the nothing-found row.
  bool showsNothingFound() const;
  // The row is the current row (its index column holds the station).
  bool isCurrentRow(int row, const LiveState& s) const;

  bool blinkOn() const { return blinkOn_; }

  // What the one-second tick repaints of a row it keeps fresh, taken once per tick for
  // each such row: only the clocks of the playing row (an empty rect: nothing at all) when
  // the time is all that moved since the last tick and since the row was drawn; the whole
  // row (nullopt) otherwise. The clocks change every second, the rest seldom.
  std::optional<QRect> tickArea(int row, const QRect& nameCell, const LiveState& s) const;
  // Ends the tick: its look is the one the next tick compares with.
  void tickDone(const LiveState& s);

 private:
  // The playing row's clocks in its name cell r at s.now, and their texts one after the other.
  struct Clock {
    QRect box;
    QString text;
    QColor color;
  };
  std::vector<Clock> clocks(const QRect& r, const LiveState& s) const;
  static std::string clockTexts(const LiveState& s);
  QSize clockSize(const QString& text) const;
  void drawPlayingRow(QPainter& p, int row, const QRect& r, const LiveState& s);
  void drawPlayingRowTexts(QPainter& p, const QRect& r, const LiveState& s, const QColor& rowColor);
  void drawSelectedInfo(QPainter& p, int row, const QRect& r, const LiveState& s);

  ui::StringGrid* grid_;
  QFont timeFont_;  // the clocks' font, and the advances of its digits and colon
  mutable std::array<qreal, 128> clockAdvance_{};
  mutable int clockHeight_ = 0;
  bool blinkOn_ = false;
  std::uint64_t lastBlinkTick_ = 0;
  int lastWhiteIndex_ = 0;
  // The look of the last tick, and the playing row as last drawn (its look without the
  // time, its name cell, its clocks' boxes and texts).
  std::optional<LiveState> tickLook_;
  std::optional<LiveState> drawnLook_;
  int drawnRow_ = -1;
  QRect drawnCell_, drawnClocks_;
  std::string drawnClockTexts_;
};

}  // namespace stationgrid
