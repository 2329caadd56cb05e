/*
 * Shows a table of CP1251 strings in a Qt view, built to hold many rows cheaply. Each row has one
 * 32-bit slot: empty, the offset of a packed record in a shared character arena, or a key that a
 * row source turns into text on demand. Changes append new records and count the old ones as
 * garbage until a compaction rewrites the arena. Pictures lie apart in a hash keyed by cell. The
 * view's delegate reads text and pictures straight from the model and calls the grid's drawing
 * hooks. Bulk changes go between beginUpdate and endUpdate, which turn them into one model reset.
 */
#include "ui/string_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace ui {

namespace {

// One UTF-16 unit for each CP1251 byte. ASCII maps to itself; a byte whose conversion does not
// give exactly one unit becomes a question mark, so decoding never changes the length of a text.
struct Cp1251Table {
  char16_t map[256];
  Cp1251Table() {
    for (int c = 0; c < 128; ++c) map[c] = static_cast<char16_t>(c);
    for (int c = 128; c < 256; ++c) {
      char in = static_cast<char>(c);
      QString s = QString::fromStdString(platform::cp1251_to_utf8(std::string_view(&in, 1)));
      map[c] = s.size() == 1 ? s.at(0).unicode() : u'?';
    }
  }
};

// Built on the first call and shared from then on; the language makes that first construction
// happen once even with several threads.
const Cp1251Table& cp1251_table() {
  static const Cp1251Table t;
  return t;
}

}  // namespace

QString cp1251_qstring(std::string_view text) {
  const Cp1251Table& t = cp1251_table();
  QString s(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* out = s.data();
  // The cast to unsigned char matters: where char is signed, a byte from 128 up would index before
  // the table.
  for (size_t i = 0; i < text.size(); ++i) out[i] = QChar(t.map[static_cast<unsigned char>(text[i])]);
  return s;
}

StringGridModel::StringGridModel(int columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::max(0, columns)) {}

int StringGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int StringGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Decodes anew at each request; nothing keeps a QString per cell.
QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return cp1251_qstring(cell(index.column(), index.row()));
}

// Returns a view, not a copy: it points into the arena or a held row, so a change of the model can
// leave it dangling. Cells out of range and empty rows give an empty view.
std::string_view StringGridModel::cell(int column, int row) const {
  if (row < 0 || row >= rows() || column < 0 || column >= columns_) return {};
  std::uint32_t at = rows_[static_cast<size_t>(row)];
  if (at == kEmptyRow) return {};
  if (at & kSourceBit) return sourceCell(column, row, at & ~kSourceBit);
  const char* p = arena_.data() + at;
  // A record is a 16-bit length and the bytes for each column in turn, without terminators: "ab",
  // "", "c" take 4 + 2 + 3 = 9 bytes. Reaching a column means stepping over those before it. The
  // lengths may lie at odd addresses, hence memcpy.
  for (int c = 0;; ++c) {
    std::uint16_t len;
    std::memcpy(&len, p, sizeof len);
    p += sizeof len;
    if (c == column) return std::string_view(p, len);
    p += len;
  }
}

// Fetches the whole row from the source in one call and holds a copy in a small ring, so the other
// cells of that row cost no further call. A returned view lasts until its ring entry is filled
// again, which kSourceRowsHeld newly fetched rows bring about.
std::string_view StringGridModel::sourceCell(int column, int row, std::uint32_t key) const {
  if (!source_ || column >= kMaxSourceColumns) return {};
  for (const HeldRow& h : held_)
    if (h.row == row && h.generation == heldGeneration_) return std::string_view(h.text.data() + h.start[column], h.length[column]);
  HeldRow& h = held_[nextHeld_];
  nextHeld_ = (nextHeld_ + 1) % kSourceRowsHeld;
  std::string_view cells[kMaxSourceColumns] = {};
  const int n = std::min(columns_, kMaxSourceColumns);
  source_(key, cells, n);
  h.text.clear();
  for (int c = 0; c < kMaxSourceColumns; ++c) {
    // Offsets are kept rather than pointers, because the appends that follow can move the text.
    h.start[c] = static_cast<std::uint32_t>(h.text.size());
    h.length[c] = static_cast<std::uint32_t>(c < n ? std::min(cells[c].size(), kMaxCell) : 0);
    h.text.append(cells[c].data(), h.length[c]);
  }
  h.row = row;
  h.generation = heldGeneration_;
  return std::string_view(h.text.data() + h.start[column], h.length[column]);
}

// The held texts came from the old source and must not answer for the new one. Rows keep their
// keys, and no change is signalled to the view.
void StringGridModel::setRowSource(RowSource source) {
  source_ = std::move(source);
  forgetHeldRows();
}

// Counts the row's record as garbage, lengths included. It must run while the slot still names the
// old record, since the sizes are read through cell(). Empty and source rows own no arena bytes.
void StringGridModel::dropRowText(int row) {
  const std::uint32_t slot = rows_[static_cast<size_t>(row)];
  if (slot == kEmptyRow || isSource(slot)) return;
  for (int c = 0; c < columns_; ++c) garbage_ += sizeof(std::uint16_t) + cell(c, row).size();
}

void StringGridModel::dropRowPictures(int row) {
  if (!pictures_.isEmpty())
    for (int c = 0; c < columns_; ++c) pictures_.remove(key(c, row));
}

// Makes the row one whose text the source supplies by key. The key shares the slot with
// kSourceBit, so one above kMaxSourceKey is refused and the row left as it was.
void StringGridModel::setSourceRow(int row, std::uint32_t sourceKey) {
  if (row < 0 || row >= rows() || sourceKey > kMaxSourceKey) return;
  dropRowText(row);
  rows_[static_cast<size_t>(row)] = kSourceBit | sourceKey;
  dropRowPictures(row);
  forgetHeldRows();
  compactIfWasteful();
  changed(row, row, 0, columns_ - 1);
}

// Writes one record at the arena's end and returns its offset. It has a length for each column of
// the grid: columns beyond count get 0, cells beyond columns_ are ignored. Both loops must cut at
// kMaxCell alike, or the space reserved would not match the bytes written.
std::uint32_t StringGridModel::append(const std::string_view* cells, int count) {
  size_t need = 0;
  for (int c = 0; c < columns_; ++c) need += sizeof(std::uint16_t) + (c < count ? std::min(cells[c].size(), kMaxCell) : 0);
  size_t at = arena_.size();
  arena_.resize(at + need);
  // Taken after the resize, which can move the arena.
  char* p = arena_.data() + at;
  for (int c = 0; c < columns_; ++c) {
    auto len = static_cast<std::uint16_t>(c < count ? std::min(cells[c].size(), kMaxCell) : 0);
    std::memcpy(p, &len, sizeof len);
    p += sizeof len;
    if (len) std::memcpy(p, cells[c].data(), len);
    p += len;
  }
  return static_cast<std::uint32_t>(at);
}

// Replaces the text of a whole row and drops its pictures. When all the cells are empty the row
// takes no arena space at all.
void StringGridModel::setRow(int row, const std::string_view* cells, int count) {
  if (row < 0 || row >= rows()) return;
  dropRowText(row);
  forgetHeldRows();
  bool any = false;
  for (int c = 0; c < count && c < columns_; ++c) any = any || !cells[c].empty();
  // Cells may point into the arena, which the append can move.
  std::vector<std::string> copies;
  const char* lo = arena_.data();
  const char* hi = lo + arena_.size();
  for (int c = 0; c < count; ++c)
    if (cells[c].data() >= lo && cells[c].data() < hi) {
      copies.reserve(static_cast<size_t>(count));
      break;
    }
  // The capacity serves as the flag: it is above zero only when the loop before found a cell
  // inside the arena and reserved room.
  if (copies.capacity()) {
    std::vector<std::string_view> views;
    for (int c = 0; c < count; ++c) copies.emplace_back(cells[c]);
    // The views are made once all the strings are in place, as a string that moved would leave its
    // view behind.
    for (const std::string& s : copies) views.emplace_back(s);
    rows_[static_cast<size_t>(row)] = any ? append(views.data(), count) : kEmptyRow;
  } else {
    rows_[static_cast<size_t>(row)] = any ? append(cells, count) : kEmptyRow;
  }
  dropRowPictures(row);
  compactIfWasteful();
  changed(row, row, 0, columns_ - 1);
}

// Rewrites the whole row, because a packed record has no room for a longer cell. A source row
// turns into a stored one here, with the source's present texts for its other columns.
void StringGridModel::setCell(int column, int row, std::string_view text) {
  if (row < 0 || row >= rows() || column < 0 || column >= columns_) return;
  std::vector<std::string> copies(static_cast<size_t>(columns_));
  for (int c = 0; c < columns_; ++c) copies[static_cast<size_t>(c)] = std::string(cell(c, row));
  copies[static_cast<size_t>(column)] = std::string(text);
  std::vector<std::string_view> views(copies.begin(), copies.end());
  // Keep the pictures of the row: only the text changes.
  QHash<quint64, QPixmap> kept;
  if (!pictures_.isEmpty())
    for (int c = 0; c < columns_; ++c)
      if (auto it = pictures_.find(key(c, row)); it != pictures_.end()) kept.insert(it.key(), it.value());
  // The depth is raised directly, not by beginUpdate, so setRow stays silent without a model
  // reset; the one signal at the end then names just this cell.
  ++updateDepth_;
  setRow(row, views.data(), columns_);
  --updateDepth_;
  for (auto it = kept.begin(); it != kept.end(); ++it) pictures_.insert(it.key(), it.value());
  changed(row, row, column, column);
}

// Copies the live records together once garbage is at least 1 MiB and at least half the arena.
// With 3 MiB in the arena, 1 MiB of garbage stays and 1.5 MiB is cleared out. Every record moves,
// so views taken from cell() before do not survive it.
void StringGridModel::compactIfWasteful() {
  if (garbage_ < (1u << 20) || garbage_ * 2 < arena_.size()) return;
  std::vector<char> fresh;
  fresh.reserve(arena_.size() - garbage_ + 1024);
  for (std::uint32_t& at : rows_) {
    if (at == kEmptyRow || isSource(at)) continue;
    const char* p = arena_.data() + at;
    const char* start = p;
    for (int c = 0; c < columns_; ++c) {
      std::uint16_t len;
      std::memcpy(&len, p, sizeof len);
      p += sizeof len + len;
    }
    size_t size = static_cast<size_t>(p - start);
    // The slot gets the offset at which the insert below puts the record; empty and source slots
    // hold no offset and were skipped.
    at = static_cast<std::uint32_t>(fresh.size());
    fresh.insert(fresh.end(), start, start + size);
  }
  arena_.swap(fresh);
  garbage_ = 0;
}

void StringGridModel::setRowCount(int n) {
  n = std::max(0, n);
  const int old = rows();
  if (n == old) return;
  // Inside an update the model is being reset: no row signals.
  if (!updating()) {
    // Qt takes inclusive ranges: going from 3 rows to 5 inserts 3 to 4, going from 5 to 3 removes
    // 3 to 4.
    if (n > old) beginInsertRows(QModelIndex(), old, n - 1);
    else beginRemoveRows(QModelIndex(), n, old - 1);
  }
  forgetHeldRows();
  if (n < old) {
    // The texts are counted as garbage before the resize discards the slots that lead to them.
    for (int r = n; r < old; ++r) dropRowText(r);
    if (!pictures_.isEmpty())
      for (auto it = pictures_.begin(); it != pictures_.end();)
        it = static_cast<int>(it.key() >> 16) >= n ? pictures_.erase(it) : std::next(it);
  }
  rows_.resize(static_cast<size_t>(n), kEmptyRow);
  if (n == 0) {
    // Assigning a new vector frees the memory, where clear() would keep the capacity.
    arena_ = std::vector<char>();  // a large grid's text goes back at once
    garbage_ = 0;
  }
  compactIfWasteful();
  if (!updating()) {
    if (n > old) endInsertRows();
    else endRemoveRows();
  }
}

// A record holds one length per column, so a new column count means writing all stored rows again.
// Source rows hold just a key and stay as they are.
void StringGridModel::setColumnCount(int n) {
  n = std::max(0, n);
  if (n == columns_) return;
  beginResetModel();
  forgetHeldRows();
  // The texts are copied out first: cell() walks the records by the old columns_, and the arena is
  // cleared below.
  std::vector<std::vector<std::string>> keep(rows_.size());
  for (int r = 0; r < rows(); ++r)
    if (!isSource(rows_[static_cast<size_t>(r)]))
      for (int c = 0; c < std::min(n, columns_); ++c) keep[static_cast<size_t>(r)].emplace_back(cell(c, r));
  columns_ = n;
  arena_.clear();
  garbage_ = 0;
  for (int r = 0; r < rows(); ++r) {
    if (isSource(rows_[static_cast<size_t>(r)])) continue;
    std::vector<std::string_view> views(keep[static_cast<size_t>(r)].begin(), keep[static_cast<size_t>(r)].end());
    bool any = std::any_of(views.begin(), views.end(), [](std::string_view v) { return !v.empty(); });
    // Added columns start empty. A row whose text stood only in removed columns becomes an empty
    // row.
    rows_[static_cast<size_t>(r)] = any ? append(views.data(), static_cast<int>(views.size())) : kEmptyRow;
  }
  for (auto it = pictures_.begin(); it != pictures_.end();)
    it = static_cast<int>(it.key() & 0xFFFF) >= n ? pictures_.erase(it) : std::next(it);
  endResetModel();
}

// The position is clamped, so -1 inserts at the top and a number past the end appends; removeRow
// ignores such numbers instead.
void StringGridModel::insertRow(int row) {
  row = std::clamp(row, 0, rows());
  if (!updating()) beginInsertRows(QModelIndex(), row, row);
  forgetHeldRows();
  rows_.insert(rows_.begin() + row, kEmptyRow);
  if (!pictures_.isEmpty()) {
    QHash<quint64, QPixmap> moved;
    // A picture's key is the row shifted left by 16 plus the column, so rows that move need new
    // keys. Inserting at 2 takes the picture of row 2, column 1 from 131073 to 196609. A second
    // hash keeps a shifted key from overwriting a picture still to be moved.
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      int r = static_cast<int>(it.key() >> 16), c = static_cast<int>(it.key() & 0xFFFF);
      moved.insert(key(c, r >= row ? r + 1 : r), it.value());
    }
    pictures_.swap(moved);
  }
  if (!updating()) endInsertRows();
}

void StringGridModel::removeRow(int row) {
  if (row < 0 || row >= rows()) return;
  if (!updating()) beginRemoveRows(QModelIndex(), row, row);
  forgetHeldRows();
  // Before the erase, after which this index would name the next row.
  dropRowText(row);
  rows_.erase(rows_.begin() + row);
  if (!pictures_.isEmpty()) {
    QHash<quint64, QPixmap> moved;
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      int r = static_cast<int>(it.key() >> 16), c = static_cast<int>(it.key() & 0xFFFF);
      // The removed row's pictures are left out, and those below it move up by one.
      if (r != row) moved.insert(key(c, r > row ? r - 1 : r), it.value());
    }
    pictures_.swap(moved);
  }
  compactIfWasteful();
  if (!updating()) endRemoveRows();
}

// The pointer leads into the hash: use it before the next change of pictures. Null when the cell
// has none.
const QPixmap* StringGridModel::picture(int column, int row) const {
  if (pictures_.isEmpty()) return nullptr;
  auto it = pictures_.constFind(key(column, row));
  return it == pictures_.constEnd() ? nullptr : &it.value();
}

void StringGridModel::setPicture(int column, int row, const QPixmap& picture) {
  if (row < 0 || row >= rows() || column < 0 || column >= columns_) return;
  pictures_.insert(key(column, row), picture);
  changed(row, row, column, column);
}

void StringGridModel::clearPicture(int column, int row) {
  // Signals only when there was a picture to remove.
  if (pictures_.remove(key(column, row))) changed(row, row, column, column);
}

// Updates nest, and the outermost pair makes the reset. Between the two no row or cell signals go
// out, and the view reads everything again at the end; Qt views drop their current index and
// selection on a reset.
void StringGridModel::beginUpdate() {
  if (updateDepth_++ == 0) {
    beginResetModel();
  }
}

void StringGridModel::endUpdate() {
  // An end without a begin is ignored, so the depth cannot fall below zero.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) endResetModel();
}

void StringGridModel::changed(int firstRow, int lastRow, int firstColumn, int lastColumn) {
  // Without columns the last column would be -1, which makes no valid index.
  if (updating() || columns_ == 0) return;
  emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn), {Qt::DisplayRole});
}

StringGridDelegate::StringGridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QSize StringGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(64, grid_->defaultRowHeight());
}

// Draws from back to front: selection, picture, text, then the OnDrawCell hook on top, clipped to
// the cell. Where OnDrawsWholeCell claims the cell, the hook draws alone and must show the
// selection itself from the state it gets.
void StringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row(), column = index.column();
  const QRect r = option.rect;
  CellState state;
  state.selected = grid_->showSelection && row == grid_->selectedRow();
  state.focused = grid_->hasFocus() && row == grid_->currentIndex().row();
  if (grid_->OnDrawCell && grid_->OnDrawsWholeCell && grid_->OnDrawsWholeCell(column, row)) {
    painter->save();
    painter->setClipRect(r);
    grid_->OnDrawCell(*painter, column, row, r, state);
    painter->restore();
    return;
  }
  painter->save();
  const QPalette& pal = grid_->palette();
  // The view fills its background; a cell fills only its selection, so a picture
  // behind the cells shows through.
  if (state.selected) painter->fillRect(r, pal.color(QPalette::Highlight));
  if (const QPixmap* pic = grid_->cellsModel()->picture(column, row); pic && !pic->isNull()) {
    QSize size = pic->size();
    // Pictures are shrunk to fit, never enlarged: 100x50 in a 40x40 cell becomes 40x20, centred.
    if (size.width() > r.width() || size.height() > r.height()) size.scale(r.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(r.center());
    painter->drawPixmap(target, *pic);
  }
  // The text is taken before the colour hook, which may read other cells.
  const QString text = cp1251_qstring(grid_->cell(column, row));
  if (!text.isEmpty()) {
    QColor color = state.selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    // This hook takes the row first, then the column; the drawing hooks take the column first. It
    // runs only for cells with text and may replace the colour chosen above, on selected rows too.
    if (grid_->OnGetCellColor) grid_->OnGetCellColor(row, column, color);
    painter->setPen(color);
    painter->setFont(option.font);
    painter->drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter->restore();
  if (grid_->OnDrawCell) {
    painter->save();
    painter->setClipRect(r);
    grid_->OnDrawCell(*painter, column, row, r, state);
    painter->restore();
  }
}

StringGrid::StringGrid(int columns, QWidget* parent, const char* name)
    : QTableView(parent), model_(new StringGridModel(columns, this)) {
  if (name) setObjectName(name);
  setModel(model_);
  setItemDelegate(new StringGridDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Lets a column be made as narrow as 0 pixels.
  horizontalHeader()->setMinimumSectionSize(0);
  setDefaultRowHeight(20);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Scrolling by item makes the scroll bar's value a row number, which setTopRow relies on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { emit cellClicked(index.row(), index.column()); });
}

void StringGrid::setDefaultRowHeight(int height) {
  // The header's minimum is lowered where the height needs it and is not raised: from a minimum of
  // 24, a height of 20 brings it to 20 and a height of 30 leaves it.
  verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
  verticalHeader()->setDefaultSectionSize(height);
}

int StringGrid::defaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

// With no row at the top edge, as in an empty grid, the answer is 0, so 0 does not prove that a
// row exists.
int StringGrid::topRow() const {
  int r = rowAt(0);
  return r < 0 ? 0 : r;
}

void StringGrid::setTopRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  // The bar's range follows a refill only at the next layout: bring it up to date.
  if (row > verticalScrollBar()->maximum()) updateGeometries();
  // The bar limits the value to its maximum, so the last rows cannot reach the top: of 100 rows
  // with 10 in view, asking for 95 gives 90.
  verticalScrollBar()->setValue(row);
}

// Counts whole rows by the default height: 210 pixels at 20 each give 10.
int StringGrid::visibleRowCount() const {
  int h = defaultRowHeight();
  return h > 0 ? viewport()->height() / h : 0;
}

// The current index stands for the selection, with -1 for none; that is why the setters below
// clear both together.
int StringGrid::selectedRow() const {
  QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void StringGrid::setSelectedRow(int row) {
  if (row < 0 || row >= rowCount()) {
    setCurrentIndex(QModelIndex());
    clearSelection();
    return;
  }
  // Keeps the current column; without a current index column() is -1, which becomes 0.
  int column = std::max(0, currentIndex().column());
  setCurrentIndex(model_->index(row, column));
  selectRow(row);
}

void StringGrid::setCurrentCell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
    setCurrentIndex(QModelIndex());
    clearSelection();
    return;
  }
  setCurrentIndex(model_->index(row, column));
}

// Going to 0 rows and back drops texts, source keys and pictures while the row count stays. The
// update around it makes this a single reset for the view.
void StringGrid::clearContents() {
  int rows = rowCount();
  beginUpdate();
  setRowCount(0);
  setRowCount(rows);
  endUpdate();
}

QRect StringGrid::cellRect(int column, int row) const { return visualRect(model_->index(row, column)); }

void StringGrid::repaintRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  // As wide as the viewport, so the space right of the last column is repainted too. A row
  // scrolled out of view causes no update.
  QRect r(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
  if (r.intersects(viewport()->rect())) viewport()->update(r);
}

void StringGrid::repaintCell(int column, int row) {
  QRect r = cellRect(column, row);
  if (r.isValid() && r.intersects(viewport()->rect())) viewport()->update(r);
}

void StringGrid::paintEvent(QPaintEvent* event) {
  // Set just while the base class paints, which is when the delegate and its hooks run.
  painting_ = event->region();
  QTableView::paintEvent(event);
  painting_ = QRegion();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // Looked up after the base class has handled the event, since slots run by it may have changed
  // the rows. A double click outside the cells calls nothing.
  QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && OnDblClick) OnDblClick(index.row());
}

}  // namespace ui
