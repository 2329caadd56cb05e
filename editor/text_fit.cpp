#include "editor/text_fit.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QWidget>

namespace editor {
namespace {

constexpr int kSmallestPixels = 8;
// Beside a header text: the section's padding and border, and a pixel or two to spare.
constexpr int kHeaderRoom = 6;

// Lowers the font of widget until fits() holds or the font is at its smallest.
template <class Fits>
void shrink_font(QWidget* widget, Fits fits) {
  widget->ensurePolished();
  QFont font = widget->font();
  for (int px = QFontInfo(font).pixelSize(); !fits() && px > kSmallestPixels;) {
    font.setPixelSize(--px);
    widget->setFont(font);
  }
}

}  // namespace

bool text_fits(QWidget* widget) {
  widget->ensurePolished();
  return widget->sizeHint().width() <= widget->width();
}

void fit_text(QWidget* widget) {
  shrink_font(widget, [widget] { return text_fits(widget); });
}

bool header_text_fits(const QHeaderView* header, int section) {
  // The style's own hint keeps room for a sort mark this grid never shows.
  QString text = header->model()->headerData(section, header->orientation()).toString();
  return QFontMetrics(header->font()).horizontalAdvance(text) + kHeaderRoom <= header->sectionSize(section);
}

void fit_header(QHeaderView* header) {
  shrink_font(header, [header] {
    for (int s = 0; s < header->count(); ++s)
      if (!header_text_fits(header, s)) return false;
    return true;
  });
  // The sections are painted on the viewport, which a styled header's font does not reach.
  header->viewport()->setFont(header->font());
}

}  // namespace editor
