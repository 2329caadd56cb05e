#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <csignal>
#include <exception>

#include "editor/editor_window.h"
#include "ui/qt_app.h"
#include "ui/skin.h"
#include "ui/unix_signals.h"

namespace {
// An exception that reaches the top is shown, and the program goes on.
class EditorApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, "Catalyra", QString::fromLocal8Bit(e.what()));
    } catch (...) {
      QMessageBox::critical(nullptr, "Catalyra", QString());
    }
    // An event whose handler threw counts as not handled.
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  ui::prepare_environment();
  EditorApplication app(argc, argv);
  ui::after_application_created();
  // The editor's texts are all Russian: so are Qt's buttons under them.
  ui::use_interface_language("Russian");
  ui::apply_skin(app);
  TfmUserBase fmUserBase;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    fmUserBase.move(screen->availableGeometry().center() - fmUserBase.rect().center());
  fmUserBase.show();
  // The end of the desktop session (SIGTERM, SIGHUP) closes the editor as its user would.
  ui::SignalRelay sessionEnd({SIGTERM, SIGHUP}, [&fmUserBase](int) {
    fmUserBase.closeForSessionEnd();
    QCoreApplication::exit(0);  // also out of a box that waits for its answer
  });
  return app.exec();
}
