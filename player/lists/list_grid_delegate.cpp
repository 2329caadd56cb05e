#include "player/lists/list_grid_delegate.h"

#include <QPainter>

const QColor ListGridDelegate::kRowBackground(0x0E, 0x23, 0x31);
const QColor ListGridDelegate::kSelectedBackground(0x00, 0x61, 0xAD);

ListGridDelegate::ListGridDelegate(QObject* parent, SelectedFn selected, DrawCellFn draw, CellColorFn color)
    : QStyledItemDelegate(parent), selected_(std::move(selected)), draw_(std::move(draw)), color_(std::move(color)) {}

void ListGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int row = index.row(), col = index.column();
  bool selected = selected_ && selected_(row);
  QColor font = selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
  if (color_) color_(row, col, font);
  painter->save();
  painter->fillRect(option.rect, selected ? kSelectedBackground : kRowBackground);
  painter->setPen(font);
  painter->setFont(option.font);
  QString text = index.data(Qt::DisplayRole).toString();
  QRect textRect = option.rect.adjusted(2, 0, -2, 0);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  painter->restore();
  if (draw_) {
    painter->save();
    draw_(painter, col, row, option.rect, selected);
    painter->restore();
  }
}
