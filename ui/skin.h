#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

// The suite's look: one dark style sheet kept as a resource, over the Fusion style with
// a matching palette, so every program looks the same on every desktop.
namespace ui {

// The style sheet text of the skin.
QString skin_style_sheet();
// Fusion, the dark palette and the style sheet for the whole application.
void apply_skin(QApplication& app);

// Skinned controls name the picture they show ("togglebutton", "togglebutton2"); the
// style sheet draws each name its own way.
void set_skin_element(QWidget* widget, const QString& element);
QString skin_element(const QWidget* widget);

// The product picture of the picture windows (About, splash): drawn, so it scales
// cleanly and needs no file of the installation.
QPixmap product_picture(int width, int height);

// Cuts the window to a rounded rectangle from its top-left corner; rows or columns of
// the window outside it are no longer part of it.
void apply_rounded_shape(QWidget* window, int width, int height, int cornerWidth, int cornerHeight);

// Colours as the settings keep them: 0x00BBGGRR.
QColor from_windows_color(int value);
int to_windows_color(const QColor& color);

}  // namespace ui
