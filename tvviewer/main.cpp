#include <QApplication>
#include <csignal>
#include <cstdlib>

#include "tvviewer/tvviewer_window.h"
#include "ui/qt_app.h"
#include "ui/unix_signals.h"

int main(int argc, char** argv) {
  ui::prepare_environment();
  // The video is drawn into a native X11 window: under Wayland go through XWayland.
  if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  ui::after_application_created();
  QApplication::setApplicationName("Orvalinta TV");
  // The window may be hidden when it closes (a quit after a stop): end on its close itself.
  QApplication::setQuitOnLastWindowClosed(false);
  TTVform TVform;
  QObject::connect(&TVform, &TTVform::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // The end of the desktop session (SIGTERM, SIGHUP) closes the window as its user would:
  // the player hears TvClosed and the block is released.
  ui::SignalRelay sessionEnd({SIGTERM, SIGHUP}, [&TVform](int) { TVform.close(); });
  TVform.show();
  return app.exec();
}
