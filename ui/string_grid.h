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
// Windows-1251 text in one compact arena and become QStrings only when shown, so a
// grid of 100,000 rows loads and refills quickly; the drawing of a cell can be
// extended by a hook.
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

  // Empty for a cell outside the grid. The view stays valid until the next write.
  std::string_view cell(int column, int row) const;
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

  // Bytes held for cell text (for the benchmark and tests).
  size_t arenaBytes() const { return arena_.size(); }

 private:
  static constexpr std::uint32_t kEmptyRow = 0xFFFFFFFFu;
  static constexpr size_t kMaxCell = 0xFFFF;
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
  // A double click on a row.
  std::function<void(int row)> OnDblClick;

 signals:
  // A click on a cell, as the item grid reports it.
  void cellClicked(int row, int column);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  StringGridModel* model_;
};

}  // namespace ui
