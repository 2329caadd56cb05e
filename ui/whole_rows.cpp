#include "ui/whole_rows.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace ui {

void keep_whole_top_row(QAbstractItemView* view) {
  QScrollBar* bar = view->verticalScrollBar();
  QObject::connect(bar, &QScrollBar::rangeChanged, view, [view, bar](int, int maximum) {
    if (view->verticalScrollMode() != QAbstractItemView::ScrollPerItem || maximum <= 0) return;
    if (bar->property("wholeRowsStep").toBool()) return;  // the change below
    // The range the view sets ends at the last full page; the step above it is ours.
    bar->setProperty("wholeRowsStep", true);
    bar->setMaximum(maximum + 1);
    bar->setProperty("wholeRowsStep", false);
  });
}

}  // namespace ui
