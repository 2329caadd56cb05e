#pragma once
#include <QString>

class QMessageBox;
class QWidget;

// What the window manager's frame offers on the program's dialogs and message boxes, and
// where they open. Installed once for the application (ui::after_application_created).
//
// - A dialog that asks for neither minimise nor maximise, and every message box, gets a
//   frame without them. openbox takes neither request from the hints Qt sets (it leaves
//   minimise on every dialog and, worse, minimises the owner with it), only from the
//   window's type: such a window is typed a toolbar first and a dialog after it, which
//   window managers that know no toolbars read as a dialog.
// - A message box is as wide as the title bar needs for its whole caption.
// - Every dialog and box opens wholly on its screen's work area, frame included.
namespace ui {

void watch_dialogs();

// Widens a message box so the window manager's title bar shows its whole caption beside
// its buttons: the caption as the title bar shows it, with the application's name.
void fit_caption(QMessageBox& box);
// The caption that the window manager shows for a window title.
QString shown_caption(const QString& title);
// The width a title bar needs for caption.
int caption_width(const QString& caption);

}  // namespace ui
