#pragma once
#include <QString>

class QHeaderView;
class QMessageBox;
class QWidget;

// The editor's controls have fixed widths: their texts are made to fit them by a smaller
// font where the skin's one is too wide, rather than being cut.
namespace editor {

// True when the style's size for the widget's text is no wider than the widget.
bool text_fits(QWidget* widget);
// Shrinks the widget's font a pixel at a time until its text fits.
void fit_text(QWidget* widget);
// True when the section's text fits its width.
bool header_text_fits(const QHeaderView* header, int section);
// The header's font: the largest, up to its own, at which every section's text fits.
void fit_header(QHeaderView* header);
// Widens a message box so the window manager's title bar shows its whole caption (the
// application's name when it has none) beside its buttons.
void fit_caption(QMessageBox& box);
// The width a title bar needs for caption.
int caption_width(const QString& caption);

}  // namespace editor
