#pragma once
#include <QObject>
#include <QPixmap>
#include <QPoint>

class QAbstractScrollArea;

namespace ui {

// One picture drawn once, untiled, at a fixed place behind a grid's cells (the cells
// paint over it only where they fill their own background).
class GridBackground : public QObject {
  Q_OBJECT
 public:
  explicit GridBackground(QAbstractScrollArea* grid);

  void setPicture(const QPixmap& picture);
  void clear();
  const QPixmap& picture() const { return picture_; }
  void setPosition(QPoint topLeft);
  QPoint position() const { return position_; }

  // The background of a grid, created on first use.
  static GridBackground* of(QAbstractScrollArea* grid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractScrollArea* grid_;
  QPixmap picture_;
  QPoint position_;
};

}  // namespace ui
