#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "audio/bass.h"
#include "platform/debug_output.h"
#include "platform/named_lock.h"
#include "platform/window_messages.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "player/splash.h"
#include "player/command_line.h"
#include "support/lang.h"
#include "ui/display_loss.h"
#include "ui/qt_app.h"
#include "ui/skin.h"
#include "ui/unix_signals.h"
#include <csignal>

namespace {

// Wakes every player window of this user, waiting until each has handled it.
void wakeRunningInstance() { platform::send_to_windows(TForm3::kClassName, platform::WM_WAKE_INSTANCE); }

}  // namespace

int main(int argc, char** argv) {
  platform::debug_output("WinMain()");
  // One player per user: a second start wakes the first and ends.
  platform::NamedLock instanceLock("orvaProgram");
  // A lock that cannot be had at all does not keep the player from running.
  if (instanceLock.try_acquire() == platform::NamedLock::Result::HeldElsewhere) {
    wakeRunningInstance();
    return 0;
  }
  diagnosticMode = diagnostic_argument(argc, argv);

  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  ui::apply_skin(app);
  // The player ends only through its ordered shutdown, never because its last visible
  // window closed (the main window may be in the tray while a dialog closes).
  app.setQuitOnLastWindowClosed(false);
  try {
    lang_load();
    ui::use_interface_language(lang_language());
    fmSplash = new TfmSplash;
    fmSplash->show();
    fmSplash->repaint();
    QApplication::processEvents();
    // The sound device is checked while the window and the lists load. Only once the splash
    // shows: while SDL's libraries are mapped no other thread can start, and the splash's
    // painting starts some. FFmpeg loads at the first stream's open.
    ORVA_PrepareDevice();
    QApplication::setApplicationName("Orvalinta");
    QApplication::setApplicationDisplayName("Orvalinta");
    auto* form = new TForm3;
    // The end of the desktop session (SIGTERM, SIGHUP) takes the path of the session's
    // end on the window: the ordered shutdown that saves everything.
    ui::SignalRelay sessionEnd({SIGTERM, SIGHUP}, [form](int) {
      form->handleCustomMessage(platform::WindowMessage{platform::WM_QUERYENDSESSION, 0, 0});
    });
    // So does the end of the display (the X server ending with the session).
    ui::on_display_lost([form] { form->displayLost(); });
    form->FormCreate();
    fmSplash->close();
    delete fmSplash;
    fmSplash = nullptr;
    form->show();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Orvalinta", QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Orvalinta", QString());
  }
  instanceLock.release();
  return 0;
}
