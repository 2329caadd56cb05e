#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The string grid of the class library over Qt's model/view. Cells hold 8-bit
// Windows-1251 text in one compact arena and become QStrings only when shown; a row may
// instead name a key of a row source that gives its cells when they are read, so a grid
// of 100,000 rows whose texts live elsewhere loads and refills without copying them.
// The drawing of a cell can be extended by a hook.
namespace ui {

// Windows-1251 bytes to Unicode by table.
QString cp1251_qstring(std::string_view text);

class StringGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit StringGridModel(int columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int rows() const { return static_cast<int>(rows_.size()); }
  int columns() const { return columns_; }
  void setRowCount(int rows);
  void setColumnCount(int columns);

  // Empty for a cell outside the grid. The view stays valid until the next write (for a
  // source row: or until kSourceRowsHeld other source rows were read).
  std::string_view cell(int column, int row) const;

  // Fills cells[0 .. count) for a key; the views must last until its next call.
  using RowSource = std::function<void(std::uint32_t key, std::string_view* cells, int count)>;
  static constexpr std::uint32_t kMaxSourceKey = 0x7FFFFFFEu;
  static constexpr int kSourceRowsHeld = 16;
  static constexpr int kMaxSourceColumns = 16;  // further columns of a source row are empty
  // Replaces the source of every source row.
  void setRowSource(RowSource source);
  // The row shows what the source gives for key; clears the row's pictures.
  void setSourceRow(int row, std::uint32_t sourceKey);
  void setCell(int column, int row, std::string_view text);
  // Writes a whole row; missing cells become empty. Clears the row's pictures.
  void setRow(int row, const std::string_view* cells, int count);
  void insertRow(int row);
  void removeRow(int row);

  // A picture drawn in the cell, shrunk to it; null when none.
  const QPixmap* picture(int column, int row) const;
  void setPicture(int column, int row, const QPixmap& picture);
  void clearPicture(int column, int row);

  // Writes between the two are shown as one change when the outer end comes.
  void beginUpdate();
  void endUpdate();
  bool updating() const { return updateDepth_ > 0; }

  // Grows with every change of the cells' text (not of pictures).
  std::uint64_t writeCount() const { return heldGeneration_; }

  // Bytes held for cell text (for the benchmark and tests).
  size_t arenaBytes() const { return arena_.size(); }

 private:
  static constexpr std::uint32_t kEmptyRow = 0xFFFFFFFFu;
  static constexpr std::uint32_t kSourceBit = 0x80000000u;  // the rest is the source key
  static constexpr size_t kMaxCell = 0xFFFF;
  static bool isSource(std::uint32_t slot) { return slot != kEmptyRow && (slot & kSourceBit); }
  // The row's old text counts as garbage; a source row holds none.
  void dropRowText(int row);
  void dropRowPictures(int row);
  void forgetHeldRows() { ++heldGeneration_; }
  std::string_view sourceCell(int column, int row, std::uint32_t key) const;
  std::uint32_t append(const std::string_view* cells, int count);
  void compactIfWasteful();
  void changed(int firstRow, int lastRow, int firstColumn, int lastColumn);
  static quint64 key(int column, int row) { return (static_cast<quint64>(static_cast<quint32>(row)) << 16) | quint16(column); }

  int columns_;
  std::vector<std::uint32_t> rows_;  // offset of each row's record in arena_
  std::vector<char> arena_;          // per row: for each column a 16-bit length and the bytes
  size_t garbage_ = 0;
  QHash<quint64, QPixmap> pictures_;
  int updateDepth_ = 0;
  RowSource source_;
  // Copies of the source rows read last, so that their views outlive the source's next call.
  struct HeldRow {
    int row = -1;
    std::uint64_t generation = 0;
    std::string text;
    std::uint32_t start[kMaxSourceColumns] = {}, length[kMaxSourceColumns] = {};
  };
  mutable HeldRow held_[kSourceRowsHeld];
  mutable int nextHeld_ = 0;
  std::uint64_t heldGeneration_ = 1;
};

// The drawing state of a cell for the hooks.
struct CellState {
  bool selected = false;  // the cell is in the grid's selected row and the selection shows
  bool focused = false;   // the grid has the focus and the cell is in the current row
};

class StringGrid;

class StringGridDelegate : public QStyledItemDelegate {
 public:
  explicit StringGridDelegate(StringGrid* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  StringGrid* grid_;
};

class StringGrid : public QTableView {
  Q_OBJECT
 public:
  StringGrid(int columns, QWidget* parent = nullptr, const char* name = nullptr);

  StringGridModel* cellsModel() const { return model_; }

  int rowCount() const { return model_->rows(); }
  void setRowCount(int rows) { model_->setRowCount(rows); }
  int columnCount() const { return model_->columns(); }
  void setColumnCount(int columns) { model_->setColumnCount(columns); }
  std::string_view cell(int column, int row) const { return model_->cell(column, row); }
  std::string cellText(int column, int row) const { return std::string(model_->cell(column, row)); }
  void setCell(int column, int row, std::string_view text) { model_->setCell(column, row, text); }
  void setRowCells(int row, const std::string_view* cells, int count) { model_->setRow(row, cells, count); }
  void beginUpdate() { model_->beginUpdate(); }
  void endUpdate() { model_->endUpdate(); }

  void setDefaultRowHeight(int height);
  int defaultRowHeight() const;

  // The first row shown; setTopRow ignores rows outside the grid.
  int topRow() const;
  void setTopRow(int row);
  // Rows fully visible in the view.
  int visibleRowCount() const;
  // The selected row, -1 none.
  int selectedRow() const;
  void setSelectedRow(int row);
  // The names of the item grids, so code written for either reads the same.
  int currentRow() const { return selectedRow(); }
  void setCurrentCell(int row, int column);
  // Empties every cell; the row count stays.
  void clearContents();

  void repaintRow(int row);
  void repaintCell(int column, int row);
  QRect cellRect(int column, int row) const;

  // Colours come from the palette: Base (background), Text, Highlight (selection) and
  // HighlightedText.
  // Whether the selected row is drawn in the selection colours.
  bool showSelection = true;

  // May change the font colour of a cell before its text is drawn.
  std::function<void(int row, int column, QColor& fontColor)> OnGetCellColor;
  // Runs after the cell's background, picture and text are drawn.
  std::function<void(QPainter& painter, int column, int row, const QRect& rect, const CellState& state)> OnDrawCell;
  // Whether OnDrawCell paints the cell over whole: its selection, picture and text are then
  // not drawn first.
  std::function<bool(int column, int row)> OnDrawsWholeCell;
  // The part of the viewport being painted while a paint runs, else the whole viewport.
  QRegion paintingRegion() const { return painting_.isEmpty() ? QRegion(viewport()->rect()) : painting_; }
  // A double click on a row.
  std::function<void(int row)> OnDblClick;

 signals:
  // A click on a cell, as the item grid reports it.
  void cellClicked(int row, int column);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  StringGridModel* model_;
  QRegion painting_;
};

}  // namespace ui
