/*
 * Gives the application its style, palette, font and style sheet, and holds the drawing and colour
 * helpers that go with them. apply_skin sets the look for the whole application; set_skin_element
 * then changes which sheet rules match a single widget. The picture and the window mask are
 * computed from the sizes passed in.
 */
#include "ui/skin.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

// Resources of a static library must be registered by name, outside any namespace.
static void init_skin_resource() { Q_INIT_RESOURCE(skin); }

namespace ui {

QString skin_style_sheet() {
  // Read once, on the first call. A failed open is remembered as well: later calls return the same
  // empty text.
  static const QString text = [] {
    init_skin_resource();
    QFile f(":/orvalinta/skin/orvalinta.qss");
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
  }();
  return text;
}

void apply_skin(QApplication& app) {
  // The application takes ownership of the style. When Fusion is not available the current style
  // stays.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x1f, 0x23, 0x29));
  p.setColor(QPalette::WindowText, QColor(0xd6, 0xdb, 0xe1));
  p.setColor(QPalette::Base, QColor(0x14, 0x17, 0x1b));
  p.setColor(QPalette::AlternateBase, QColor(0x1b, 0x1f, 0x24));
  p.setColor(QPalette::Text, QColor(0xe3, 0xe8, 0xee));
  p.setColor(QPalette::Button, QColor(0x2f, 0x35, 0x3d));
  p.setColor(QPalette::ButtonText, QColor(0xe3, 0xe8, 0xee));
  p.setColor(QPalette::Highlight, QColor(0x2f, 0x6e, 0xa8));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x30, 0x38));
  p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xec, 0xf0));
  p.setColor(QPalette::Link, QColor(0x4f, 0xa3, 0xe8));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6c, 0x74, 0x7e));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6c, 0x74, 0x7e));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6c, 0x74, 0x7e));
  app.setPalette(p);
  // Lists and grids draw their text in the blue of the default grid font colour.
  QPalette lists = p;
  lists.setColor(QPalette::Text, QColor(0x29, 0xab, 0xfe));
  // Naming the class limits this palette to item views and their subclasses; other widgets keep
  // the one set above.
  app.setPalette(lists, "QAbstractItemView");
  // The sheet sets no font size, so a widget's own font (the grids') stays in force.
  QFont font = app.font();
  font.setPixelSize(12);
  app.setFont(font);
  app.setStyleSheet(skin_style_sheet());
}

void set_skin_element(QWidget* widget, const QString& element) {
  widget->setProperty("skinElement", element);
  // Property selectors are evaluated at polish time only.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

QString skin_element(const QWidget* widget) { return widget->property("skinElement").toString(); }

// Apart from a few fixed margins and pen widths, sizes are fractions of the height, so the drawing
// follows it. The widths left for the texts also depend on the width.
QPixmap product_picture(int width, int height) {
  QPixmap pm(width, height);
  QPainter g(&pm);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, height);
  bg.setColorAt(0, QColor(0x2a, 0x31, 0x3a));
  bg.setColorAt(1, QColor(0x10, 0x13, 0x17));
  g.fillRect(pm.rect(), bg);

  // Sound waves: rings around a glowing point on the left.
  const QPointF centre(height * 0.42, height * 0.45);
  // At height 200 the centre is (84, 90) and the glow has a radius of 70, fading to full
  // transparency at its edge.
  QRadialGradient glow(centre, height * 0.35);
  glow.setColorAt(0, QColor(0x7f, 0xc0, 0xff, 220));
  glow.setColorAt(1, QColor(0x2f, 0x6e, 0xa8, 0));
  g.setPen(Qt::NoPen);
  g.setBrush(glow);
  g.drawEllipse(centre, height * 0.35, height * 0.35);
  for (int i = 1; i <= 3; ++i) {
    // The rings fade outwards: alpha 155, 110 and 65.
    QPen pen(QColor(0x3f, 0x86, 0xc8, 200 - i * 45), 2.0);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // At height 200 the radii are 24, 42 and 60.
    const double r = height * 0.09 * i + 6;
    // Qt counts arc angles in sixteenths of a degree, so this runs from -50 to +50 degrees and
    // opens to the right.
    g.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
  }

  // A thin equaliser along the bottom.
  g.setPen(Qt::NoPen);
  const int bars = 24;
  // The bars share the width left by a margin of 20 on each side: at width 520 each step is 20
  // pixels, 18 of them painted.
  const double barW = (width - 40.0) / bars;
  for (int i = 0; i < bars; ++i) {
    const double h = 4 + std::fabs(std::sin(i * 0.7) * std::cos(i * 0.23)) * height * 0.12;
    g.setBrush(QColor(0x2f, 0x6e, 0xa8, 150));
    g.drawRect(QRectF(20 + i * barW, height * 0.70 - h, barW - 2, h));
  }

  QFont title("DejaVu Sans");
  title.setPixelSize(height / 4);
  title.setBold(true);
  g.setFont(title);
  g.setPen(QColor(0xe8, 0xf1, 0xfa));
  // The title sits low enough that the splash's version line above it has room.
  g.drawText(QRectF(height * 0.80, height * 0.19, width - height * 0.85, height * 0.36),
             Qt::AlignLeft | Qt::AlignVCenter, "Orvalinta");
  QFont sub("DejaVu Sans");
  sub.setPixelSize(qMax(9, height / 12));
  g.setFont(sub);
  g.setPen(QColor(0x8e, 0x98, 0xa3));
  g.drawText(QRectF(height * 0.82, height * 0.48, width - height * 0.85, height * 0.14),
             Qt::AlignLeft | Qt::AlignVCenter, "internet radio");
  return pm;
}

void apply_rounded_shape(QWidget* window, int width, int height, int cornerWidth, int cornerHeight) {
  // The mask covers the window's present size, or the given size while the window has none. Pixels
  // left at color0 are cut away.
  QBitmap mask(window->width() > 0 ? window->width() : width, window->height() > 0 ? window->height() : height);
  mask.fill(Qt::color0);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::color1);
  // The corner sizes are full ellipse diameters, while Qt takes radii, hence the halves.
  p.drawRoundedRect(QRect(0, 0, width, height), cornerWidth / 2.0, cornerHeight / 2.0);
  // Painting has to end before the bitmap is used as a mask.
  p.end();
  window->setMask(mask);
}

QColor from_windows_color(int value) {
  // Red is the lowest byte: 0x00FEAB29 gives red 0x29, green 0xAB, blue 0xFE. The top byte is
  // ignored.
  const unsigned v = static_cast<unsigned>(value);
  return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

int to_windows_color(const QColor& color) {
  // Alpha is not stored, so a translucent colour comes back opaque.
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

}  // namespace ui
