/*
 * Puts one window on screen and then stays in the event loop until the application quits. The
 * arguments decide beforehand whether notices are muted and whether the window starts minimised;
 * an exception caught here becomes a message box and exit code 1.
 */
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "platform/signature_check.h"
#include "ui/qt_app.h"
#include "updater/updater_window.h"

#ifndef ORVA_UPDATE_PUBLIC_KEY
#error "ORVA_UPDATE_PUBLIC_KEY: the publisher's Ed25519 public key, 64 hex digits"
#endif

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  QApplication::setApplicationName("Update ");
  try {
    platform::PublicKey key{};
    // A key that does not parse stays all zero, under which no signature verifies.
    platform::parse_public_key(ORVA_UPDATE_PUBLIC_KEY, &key);
    QStringList arguments = QApplication::arguments();
    TfmSplash window(TfmSplash::quiet_from_arguments(arguments), key);
    // "/silent" also makes the run quiet, being an argument itself.
    if (TfmSplash::minimised_from_arguments(arguments))
      window.showMinimized();
    else
      window.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Update ", QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
