/*
 * Paints one grid cell in a fixed order: colours are settled, then the background and the text are
 * drawn, and the window's own drawing comes last, on top of both. The selected state is asked once
 * per cell, and that answer serves the background, the default text colour and the draw callback.
 * An empty callback is skipped.
 */
#include "player/lists/list_grid_delegate.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

const QColor ListGridDelegate::kRowBackground(0x0E, 0x23, 0x31);
const QColor ListGridDelegate::kSelectedBackground(0x00, 0x61, 0xAD);

QFont font_fitting(QFont font, const QString& text, int width) {
  constexpr int kSmallest = 6;
  // QFont::pixelSize() is -1 for a font set in points, so the countdown starts from the size
  // QFontInfo resolves. A 12 pixel font is tried at 12, 11, 10 and so on.
  int px = QFontInfo(font).pixelSize();
  while (px > kSmallest && QFontMetrics(font).horizontalAdvance(text) > width) font.setPixelSize(--px);
  return font;
}

ListGridDelegate::ListGridDelegate(QObject* parent, SelectedFn selected, DrawCellFn draw, CellColorFn color,
                                   TextRoomFn room)
    : QStyledItemDelegate(parent),
      selected_(std::move(selected)),
      draw_(std::move(draw)),
      color_(std::move(color)),
      room_(std::move(room)) {}

void ListGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int row = index.row(), col = index.column();
  bool selected = selected_ && selected_(row);
  QColor font = selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
  if (color_) color_(row, col, font);
  painter->save();
  painter->fillRect(option.rect, selected ? kSelectedBackground : kRowBackground);
  painter->setPen(font);
  QString text = index.data(Qt::DisplayRole).toString();
  QRect textRect = option.rect.adjusted(2, 0, -2, 0);
  // The callback gets the width inside the margins, 96 for a cell of 100; a negative answer counts
  // as 0.
  if (room_) textRect.setWidth(std::max(0, room_(row, col, textRect.width())));
  if (col == kValueColumn) {
    // A bit rate, a time or a duration is no use cut short.
    painter->setFont(font_fitting(option.font, text, textRect.width()));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  } else {
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  }
  painter->restore();
  // A save and restore of its own keeps the callback's painter changes out of the next cell.
  if (draw_) {
    painter->save();
    draw_(painter, col, row, option.rect, selected);
    painter->restore();
  }
}
