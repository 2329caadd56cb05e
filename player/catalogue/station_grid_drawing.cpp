/*
 * Paints what a station row shows besides the grid's own text: record picture, favourite star, the
 * playing row with its clocks, and the selected row's genre and format. Each drawCell takes one
 * LiveState from live and hands it down, so the parts of a cell agree. drawPlayingRow stores the
 * look, cell, clock texts and clock boxes it painted, and tickArea compares them with a newer
 * state to choose between the whole row, the clocks or nothing. tickDone stores the look the next
 * tick is compared with, so it has to follow the tickArea calls of a tick.
 */
#include "player/catalogue/station_grid_drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <charconv>
#include <cstdio>

#include "player/catalogue/station_catalogue.h"

namespace stationgrid {

namespace {

QFont tahoma(int points, bool bold = false, bool fixed = false) {
  QFont f("tahoma");
  f.setPointSize(points);
  f.setBold(bold);
  if (fixed) f.setStyleHint(QFont::TypeWriter);
  return f;
}

// The thin font of the playing row's name and second line.
QFont thin_font() {
  QFont f("tahoma");
  f.setPointSize(7);
  f.setWeight(QFont::Thin);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Draws text with its top-left corner at (x, y); returns its size.
QSize text_at(QPainter& p, int x, int y, const QString& text) {
  QFontMetrics m(p.font());
  QSize size(m.horizontalAdvance(text), m.height());
  p.drawText(QRect(QPoint(x, y), size + QSize(1, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  return size;
}

QSize text_size(const QFont& f, const QString& text) {
  QFontMetrics m(f);
  return {m.horizontalAdvance(text), m.height()};
}

// A look without its moment: what must match for a repaint of the clocks alone.
LiveState timeless(LiveState s) {
  s.now = 0;
  return s;
}

// The table index in column 3; 0 unless the entire cell is a number. Since 0 is also a real index,
// isCurrentRow tests for an empty cell first.
int index_column(const ui::StringGrid* grid, int row) {
  std::string_view t = grid->cell(3, row);
  int v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

}  // namespace

// Minutes are not turned into hours: 3725 seconds give "62:05".
std::string clock_text(std::uint64_t s) {
  char b[32];
  std::snprintf(b, sizeof b, "%02llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return std::string(b).substr(0, 11);
}

// Hours appear only from 3600 seconds on: 3599 gives "59:59", 3725 gives "01:02:05".
std::string record_time_text(std::uint32_t s) {
  char b[32];
  if (s >= 3600) std::snprintf(b, sizeof b, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(b, sizeof b, "%02u:%02u", s / 60, s % 60);
  return b;
}

// The name is Windows-1251, one byte per character, so a cut by bytes splits no character.
std::string playing_name(std::string_view name) {
  if (name.size() >= 38) return std::string(name.substr(0, 38)) + "...";
  return std::string(name);
}

std::string prebuffer_text(std::uint64_t level) { return std::to_string(level) + " % "; }

// Two pixels per percent, so 50 gives 100 and 100 gives 200. A level above 100 gives -1, which the
// caller draws as no bar.
int prebuffer_bar_length(std::uint64_t level) { return level <= 100 ? static_cast<int>(2 * level) : -1; }

// clockSize measures timeFont_ once and keeps the widths; a later change of the font would have to
// reset clockHeight_ to 0.
StationGridPainter::StationGridPainter(ui::StringGrid* grid) : grid_(grid), timeFont_(tahoma(6, true)) {}

bool StationGridPainter::showsNothingFound() const {
  return !nothingFound.empty() && grid_->rowCount() > 0 && grid_->cell(1, 0) == nothingFound;
}

bool StationGridPainter::isCurrentRow(int row, const LiveState& s) const {
  return row >= 0 && row < grid_->rowCount() && !grid_->cell(3, row).empty() &&
         index_column(grid_, row) == s.currentStationIndex;
}

void StationGridPainter::drawCell(QPainter& p, int column, int row, const QRect& r, const ui::CellState& state) {
  if (!live) return;
  const LiveState s = live();
  if (s.closingDown) return;
  if (showsNothingFound()) {
    if (column == 0) p.fillRect(r, kSelectionColor);
    return;
  }
  const bool current = isCurrentRow(row, s);
  const bool recordingFile = s.recordingOn && s.recordFileOpen;
  if (column == 0 && current && recordingFile) {
    // The phase flips inside the paint, at most once per 500 ticks, so the picture blinks only
    // while something keeps repainting this cell.
    if (s.now - lastBlinkTick_ > 500) {
      lastBlinkTick_ = s.now;
      blinkOn_ = !blinkOn_;
    }
    // Filling first wipes the picture in the phase that does not draw it.
    p.fillRect(r, state.focused ? kSelectionColor : kRowColor);
    if (blinkOn_ && !recordPicture.isNull()) p.drawPixmap(r.left() + 2, r.top() + 3, recordPicture);
  }
  if (column != 1 || row >= stationCount) return;

  if (row >= 0 && row != s.statusRow && isFavourite && isFavourite(row) && !starPicture.isNull()) {
    // While recording, the star of the current row moves further left to leave the right edge to
    // the record time.
    int x = s.recordingOn && current ? r.right() - 50 : r.right() - 15;
    p.drawPixmap(x, r.top() + 2, starPicture);
  }
  if (current && s.radioPlaying) drawPlayingRow(p, row, r, s);
  // Has to come after drawPlayingRow, whose background fill would cover the time.
  if (current && recordingFile) {
    // Subtracting in 32 bits keeps the result right when the low half of the counter wraps: a
    // start 100 ticks before the wrap and a now 900 after it give 1000, one second.
    auto secs = static_cast<std::uint32_t>(static_cast<std::uint32_t>(s.now) -
                                           static_cast<std::uint32_t>(s.recordStartTick)) / 1000;
    p.setFont(tahoma(8, true, true));
    p.setPen(kRecordTime);
    QString text = QString::fromLatin1(record_time_text(secs).c_str());
    QSize size = text_size(p.font(), text);
    text_at(p, r.right() - size.width(), r.bottom() - size.height() - 2, text);
  }
  drawSelectedInfo(p, row, r, s);
}

// True exactly when drawCell would reach drawPlayingRow, which fills the cell itself; the
// conditions of both must be changed together.
bool StationGridPainter::drawsWholeCell(int column, int row) const {
  if (column != 1 || row >= stationCount || !live) return false;
  const LiveState s = live();
  return !s.closingDown && s.radioPlaying && !showsNothingFound() && isCurrentRow(row, s);
}

void StationGridPainter::drawPlayingRow(QPainter& p, int row, const QRect& r, const LiveState& s) {
  const bool selectedShown = row == grid_->selectedRow() && grid_->showSelection;
  const QColor rowColor = selectedShown ? kSelectedRowColor : kRowColor;
  const std::vector<Clock> shown = clocks(r, s);
  QRect boxes;
  // The union of the clock boxes; it stays empty when no clock is shown, and then the texts are
  // always drawn.
  for (const Clock& c : shown) boxes |= c.box;
  // The tick's paint of the clocks alone needs none of the rest (shaping the texts is dear).
  const bool clocksOnly = !boxes.isEmpty() && grid_->paintingRegion().intersected(r).subtracted(boxes).isEmpty();
  if (!clocksOnly) drawPlayingRowTexts(p, r, s, rowColor);
  p.setFont(timeFont_);
  for (const Clock& c : shown) {
    // Clears the old digits, and also the end of a long name or title that runs under the clock.
    p.fillRect(c.box, rowColor);
    p.setPen(c.color);
    p.drawText(c.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, c.text);
  }
  // What tickArea relies on: these five must describe the same paint, so they are set together
  // after the drawing.
  drawnLook_ = timeless(s);
  drawnClockTexts_ = clockTexts(s);
  drawnRow_ = row;
  drawnCell_ = r;
  drawnClocks_ = boxes;
}

void StationGridPainter::drawPlayingRowTexts(QPainter& p, const QRect& r, const LiveState& s, const QColor& rowColor) {
  p.fillRect(r, rowColor);  // covers the grid's own text of the cell

  const bool station = table && table->contains(s.currentStationIndex);
  std::string name = station ? playing_name(table->text(s.currentStationIndex, StationText::Name)) : std::string();
  QFont thin = thin_font();
  p.setFont(thin);
  p.setPen(s.prebufferLevel == 0 && s.channelActive ? QColor(Qt::white) : kWaitingNameColor);
  text_at(p, r.left() + 4, r.top() - 2, ui::cp1251_qstring(name));

  // One second line, by priority: the title, else the prebuffer level with its bar, else the
  // status text.
  if (!s.currentTitle.empty()) {
    QString t = ui::cp1251_qstring(std::string_view(s.currentTitle).substr(0, 127));
    p.setPen(kSilver);
    text_at(p, r.left() + 15, r.bottom() - text_size(thin, t).height() + 2, t);
  } else if (s.prebufferLevel != 0) {
    QFont small = tahoma(6);
    p.setFont(small);
    p.setPen(Qt::white);
    QString t = QString::fromLatin1(prebuffer_text(s.prebufferLevel).c_str());
    text_at(p, r.left() + 15, r.bottom() - text_size(small, t).height() + 1, t);
    int bar = prebuffer_bar_length(s.prebufferLevel);
    if (bar > 0) p.fillRect(QRect(r.left() + 40, r.bottom() - 3, std::min(bar, 200), 1), kPrebufferBar);
  } else {
    QString t = ui::cp1251_qstring(std::string_view(s.statusText).substr(0, 127));
    p.setPen(kSilver);
    text_at(p, r.left() + 15, r.bottom() - text_size(thin, t).height() + 1, t);
  }
}

// The clocks as one string for comparison, such as "01:05|00:05|" for 65 seconds of play and 5 of
// the title. It must include the same clocks as clocks(): none while recording, and none for a
// start tick of 0.
std::string StationGridPainter::clockTexts(const LiveState& s) {
  std::string texts;
  if (s.recordingOn) return texts;
  for (std::uint64_t since : {s.playStartTick, s.titleStartTick})
    if (since != 0) texts += clock_text((s.now - since) / 1000) + '|';
  return texts;
}

std::vector<StationGridPainter::Clock> StationGridPainter::clocks(const QRect& r, const LiveState& s) const {
  std::vector<Clock> shown;
  if (s.recordingOn) return shown;
  // Boxes are aligned to the right edge; dy puts the play clock 11 pixels above the title clock.
  auto clock = [&](std::uint64_t since, const QColor& color, int dy) {
    QString t = QString::fromLatin1(clock_text((s.now - since) / 1000).c_str());
    QSize size = clockSize(t);
    shown.push_back({QRect(r.right() - size.width(), r.bottom() - size.height() + dy, size.width() + 1, size.height()),
                     std::move(t), color});
  };
  if (s.playStartTick != 0) clock(s.playStartTick, Qt::white, -9);
  if (s.titleStartTick != 0) clock(s.titleStartTick, kSilver, 2);
  return shown;
}

QSize StationGridPainter::clockSize(const QString& text) const {
  // Measured a character at a time, each once: a clock's few digits and colon need no
  // shaping, and they are measured every second.
  if (clockHeight_ == 0) {
    // Fractional widths are summed and rounded once at the end, so the rounding errors of single
    // digits do not add up.
    const QFontMetricsF m(timeFont_);
    for (char c : std::string_view("0123456789:"))
      clockAdvance_[static_cast<unsigned char>(c)] = m.horizontalAdvance(QChar(c));
    clockHeight_ = QFontMetrics(timeFont_).height();
  }
  qreal width = 0;
  for (QChar c : text) width += c.unicode() < clockAdvance_.size() ? clockAdvance_[c.unicode()] : 0;
  return {qRound(width), clockHeight_};
}

// No value asks for the whole row, an empty rectangle for no repaint, any other rectangle for just
// that area.
std::optional<QRect> StationGridPainter::tickArea(int row, const QRect& nameCell, const LiveState& s) const {
  const LiveState look = timeless(s);
  // The record picture blinks and the record time runs: those rows are drawn whole.
  if (!tickLook_ || *tickLook_ != look || s.closingDown || s.recordingOn || s.recordFileOpen) return std::nullopt;
  if (!isCurrentRow(row, s) || !s.radioPlaying) return QRect();  // no clock: the row shows nothing new
  if (row != drawnRow_ || nameCell != drawnCell_ || !drawnLook_ || *drawnLook_ != look) return std::nullopt;
  // Digits take one width in the UI's fonts, so a clock text of the same length takes the
  // box it took; a text of another length repaints the row.
  const std::string texts = clockTexts(s);
  // For example, going from "99:59" to "100:00" widens the box, so the stored one no longer fits.
  if (texts.size() != drawnClockTexts_.size()) return std::nullopt;
  // Still within the same second, so the digits on screen are current.
  if (texts == drawnClockTexts_) return QRect();
  return drawnClocks_;
}

void StationGridPainter::tickDone(const LiveState& s) { tickLook_ = timeless(s); }

void StationGridPainter::drawSelectedInfo(QPainter& p, int row, const QRect& r, const LiveState& s) {
  if (row < 0 || row != grid_->selectedRow()) return;
  if (row == s.statusRow && s.radioPlaying) return;
  if (grid_->cell(1, row).empty()) return;
  // Set before the playing row is turned away below, because drawPlayingRow reads it to choose the
  // background of a selected row.
  grid_->showSelection = true;
  if (row == s.playingRow) return;
  const int index = index_column(grid_, row);
  if (!table || !table->contains(index)) return;
  QFont f = tahoma(7, true, true);
  p.setFont(f);
  p.setPen(Qt::white);
  // The offsets shift the texts left of what else occupies the right edge; they add up, so a
  // favourite row with an active channel in the status row moves by 27 pixels.
  const int d = isFavourite && isFavourite(row) ? 22 : 0;
  const int e = row == s.statusRow && s.channelActive ? 5 : 0;
  const int rec = s.recordingOn && isCurrentRow(row, s) ? 35 : 0;
  QString genre = ui::cp1251_qstring(table->text(index, StationText::Genre));
  QSize g = text_size(f, genre);
  text_at(p, r.right() - g.width() - d - e, r.bottom() - g.height() + 1, genre);
  QString format = ui::cp1251_qstring(table->text(index, StationText::Format));
  QSize w = text_size(f, format);
  text_at(p, r.right() - w.width() - d - e - rec, r.top() - 2, format);
}

// Leaves font untouched unless the row is the current station's on an active channel, so other
// rows keep the colour they came with.
void StationGridPainter::cellColor(int row, int, QColor& font) {
  if (!live) return;
  const LiveState s = live();
  if (s.closingDown || s.playingRow == -1 || row >= stationCount || !s.channelActive) return;
  if (index_column(grid_, row) != s.currentStationIndex) return;
  font = Qt::white;
  if (lastWhiteIndex_ != s.currentStationIndex) {
    grid_->repaintRow(lastWhiteIndex_);
    lastWhiteIndex_ = s.currentStationIndex;
  }
}

}  // namespace stationgrid
