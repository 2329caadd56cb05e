#include "ui/qt_app.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <cstdlib>

#include "platform/file_size_limit.h"

namespace ui {

void prepare_environment() {
  platform::fail_writes_past_file_size_limit();
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void after_application_created() {
  std::setlocale(LC_NUMERIC, "C");
  install_qt_translations(QLocale::system());
}

QTranslator* install_qt_translations(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace ui
