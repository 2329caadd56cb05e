#pragma once
#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <functional>

// Draws the rows of a list grid in the look of the station grid (dark rows, the
// selected row in blue with white text) and hands each cell to the window's own drawing
// afterwards, as an OnDrawCell event would. The text colour of a cell may be changed
// first (OnGetCellColor). The value column (column 1: bit rate, time, duration) always
// shows its whole text: a text wider than its room is drawn in a smaller font.
class ListGridDelegate : public QStyledItemDelegate {
 public:
  // Whether row is the grid's selected row and the grid shows its selection.
  using SelectedFn = std::function<bool(int row)>;
  using DrawCellFn = std::function<void(QPainter* painter, int col, int row, const QRect& rect, bool selected)>;
  using CellColorFn = std::function<void(int row, int col, QColor& font)>;
  // The width a cell's text may take, given the width of the cell inside its margins.
  using TextRoomFn = std::function<int(int row, int col, int width)>;

  ListGridDelegate(QObject* parent, SelectedFn selected, DrawCellFn draw, CellColorFn color = {},
                   TextRoomFn room = {});
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static const QColor kRowBackground;       // #0E2331
  static const QColor kSelectedBackground;  // #0061AD
  static constexpr int kValueColumn = 1;

 private:
  SelectedFn selected_;
  DrawCellFn draw_;
  CellColorFn color_;
  TextRoomFn room_;
};

// The font, made smaller step by step until text fits into width pixels (never below
// 6 pixels).
QFont font_fitting(QFont font, const QString& text, int width);
