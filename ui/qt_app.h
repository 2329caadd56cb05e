#pragma once
#include <QApplication>
#include <QLocale>
#include <string_view>

class QTranslator;

// Shared start of every program's QApplication: offscreen when there is no display,
// numbers in the C locale (libmpv and the text formats need it), and Qt's own texts
// (the buttons of questions and notices) in the desktop's language until the program
// names its own interface language; a write past the file size limit fails as on a full
// disk instead of ending the program.
namespace ui {
void prepare_environment();
void after_application_created();
// Installs Qt's translations for the locale in place of those installed here before;
// null when there are none for it (Qt's own English texts then).
QTranslator* install_qt_translations(const QLocale& locale);
// The locale of a language named in English ("Russian", "russian") or by its code
// ("ru"); the C locale when the name is none of them.
QLocale locale_of_language(std::string_view name);
// Qt's texts in the program's interface language, so a question box's buttons speak
// the language of its question.
QTranslator* use_interface_language(std::string_view name);
}  // namespace ui
