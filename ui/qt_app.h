#pragma once
#include <QApplication>
#include <QLocale>

class QTranslator;

// Shared start of every program's QApplication: offscreen when there is no display,
// numbers in the C locale (libmpv and the text formats need it), and Qt's own texts
// (the buttons of questions and notices) in the desktop's language; a write past the file
// size limit fails as on a full disk instead of ending the program.
namespace ui {
void prepare_environment();
void after_application_created();
// Installs Qt's translations for the locale; null when there are none for it.
QTranslator* install_qt_translations(const QLocale& locale);
}  // namespace ui
