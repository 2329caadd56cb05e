/*
 * Brings up what a Qt program needs around its QApplication. prepare_environment runs before the
 * application is built and starts the font loading on a detached thread; after_application_created
 * runs once it exists, waits for that thread, then sets the number locale, the translations and
 * the dialog watch. g_installed remembers the translator in use, so a later call for another
 * language replaces it.
 */
#include "ui/qt_app.h"

#include "ui/dialog_frames.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <fontconfig/fontconfig.h>

#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/file_size_limit.h"

namespace ui {

namespace {
// The translator is a child of the application and dies with it; the QPointer then reads null, so
// a later call cannot delete it twice.
QPointer<QTranslator> g_installed;

std::mutex g_fontsMx;
std::condition_variable g_fontsCv;
int g_fontsLoading = 0;
}  // namespace

void prepare_environment() {
  platform::fail_writes_past_file_size_limit();
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // fontconfig reads its configuration (some eighty files) and its caches when the first
  // text is measured, 6-10 ms; a thread does it while the application connects to the display.
  {
    std::lock_guard<std::mutex> lk(g_fontsMx);
    // Counted before the thread starts: a wait that came first would otherwise find 0 and pass
    // with the fonts still unloaded.
    ++g_fontsLoading;
  }
  std::thread([] {
    FcInit();
    std::lock_guard<std::mutex> lk(g_fontsMx);
    --g_fontsLoading;
    g_fontsCv.notify_all();
  }).detach();
}

void after_application_created() {
  {
    // Done before any text, and before the application could take the configuration down.
    std::unique_lock<std::mutex> lk(g_fontsMx);
    g_fontsCv.wait(lk, [] { return g_fontsLoading == 0; });
  }
  std::setlocale(LC_NUMERIC, "C");
  install_qt_translations(QLocale::system());
  watch_dialogs();
}

QTranslator* install_qt_translations(const QLocale& locale) {
  if (g_installed) {
    QCoreApplication::removeTranslator(g_installed);
    delete g_installed;
  }
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (locale.language() == QLocale::C ||
      !translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  g_installed = translator;
  return translator;
}

QLocale locale_of_language(std::string_view name) {
  const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
  if (text.isEmpty()) return QLocale::c();
  // Up to three characters are taken as a code alone: "ru" gives Russian, an unknown code gives
  // the C locale without a search by name.
  if (text.size() <= 3) {
    const QLocale::Language byCode = QLocale::codeToLanguage(text);
    return byCode == QLocale::AnyLanguage ? QLocale::c() : QLocale(byCode);
  }
  for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
    const auto language = static_cast<QLocale::Language>(l);
    if (QLocale::languageToString(language).compare(text, Qt::CaseInsensitive) == 0) return QLocale(language);
  }
  return QLocale::c();
}

QTranslator* use_interface_language(std::string_view name) { return install_qt_translations(locale_of_language(name)); }

}  // namespace ui
