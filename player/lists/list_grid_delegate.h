#pragma once
#include <QColor>
#include <QStyledItemDelegate>
#include <functional>

// Draws the rows of a list grid in the look of the station grid (dark rows, the
// selected row in blue with white text) and hands each cell to the window's own drawing
// afterwards, as an OnDrawCell event would. The text colour of a cell may be changed
// first (OnGetCellColor).
class ListGridDelegate : public QStyledItemDelegate {
 public:
  // Whether row is the grid's selected row and the grid shows its selection.
  using SelectedFn = std::function<bool(int row)>;
  using DrawCellFn = std::function<void(QPainter* painter, int col, int row, const QRect& rect, bool selected)>;
  using CellColorFn = std::function<void(int row, int col, QColor& font)>;

  ListGridDelegate(QObject* parent, SelectedFn selected, DrawCellFn draw, CellColorFn color = {});
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static const QColor kRowBackground;       // #0E2331
  static const QColor kSelectedBackground;  // #0061AD

 private:
  SelectedFn selected_;
  DrawCellFn draw_;
  CellColorFn color_;
};
