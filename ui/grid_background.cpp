#include "ui/grid_background.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace ui {

GridBackground::GridBackground(QAbstractScrollArea* grid) : QObject(grid), grid_(grid) {
  setObjectName("gridBackground");
  grid->viewport()->installEventFilter(this);
}

GridBackground* GridBackground::of(QAbstractScrollArea* grid) {
  if (auto* bg = grid->findChild<GridBackground*>("gridBackground", Qt::FindDirectChildrenOnly)) return bg;
  return new GridBackground(grid);
}

void GridBackground::setPicture(const QPixmap& picture) {
  picture_ = picture;
  grid_->viewport()->update();
}

void GridBackground::clear() { setPicture(QPixmap()); }

void GridBackground::setPosition(QPoint topLeft) {
  if (position_ == topLeft) return;
  position_ = topLeft;
  grid_->viewport()->update();
}

bool GridBackground::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's own background is filled before its paint event, and the grid
  // draws its cells after this, so the picture lies between the two.
  if (event->type() == QEvent::Paint && watched == grid_->viewport() && !picture_.isNull()) {
    QPainter p(grid_->viewport());
    p.drawPixmap(position_, picture_);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ui
