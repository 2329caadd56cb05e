/*
 * Starts the editor and runs one main window until the event loop ends. Events pass through the
 * notify override, so an exception from a handler becomes a message box.
 */
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "editor/editor_window.h"
#include "ui/qt_app.h"
#include "ui/skin.h"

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
  ui::apply_skin(app);
  // Declared after app, so the window is destroyed while the application still exists.
  TfmUserBase fmUserBase;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    fmUserBase.move(screen->availableGeometry().center() - fmUserBase.rect().center());
  fmUserBase.show();
  return app.exec();
}
