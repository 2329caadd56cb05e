#pragma once
#include <QString>

#include "ui/dialog_frames.h"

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
// A message box as wide as its caption needs, and that width (ui/dialog_frames.h).
using ui::caption_width;
using ui::fit_caption;

}  // namespace editor
