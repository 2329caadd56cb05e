/*
 * Builds the help window in code, a read-only text box above one button, and places it over
 * another window on request. The constructor makes both controls as children of the form, so they
 * are deleted with it. Closing only hides the form, so the same object can be shown again.
 */
#include "editor/help_form.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {
const char kHelpText[] =
    "РЕДАКТОР РАДИОСТАНЦИЙ \"ORVALINTA\".\n"
    "\n"
    "1. С помощью редактора вы можете добавлять новые радиостанции и так составить "
    "собственную базу радиостанций, которую можно пополнять и дальше.\n"
    "\n"
    "2. Удаление и повторная установка программы Orvalinta не затрагивают вашу базу; "
    "все следующие версии Orvalinta её понимают.\n"
    "\n"
    "3. Редактор состоит из таблицы (внизу), формы редактирования (вверху) и кнопок "
    "(вверху справа).\n"
    "\n"
    "4. Таблица показывает текущее состояние вашей базы; двойной щелчок левой кнопкой "
    "мыши по строке переносит её данные в форму редактирования.\n"
    "\n"
    "5. Чтобы добавить радиостанцию, достаточно указать URL (интернет-адрес потока "
    "вещания) и название радиостанции (любое) и нажать \"Добавить\"; можно также указать "
    "жанр, формат потока и качество (битрейт). Всё, кроме URL, можно выбирать "
    "произвольно: это служит только вашему удобству.\n"
    "\n"
    "6. Чтобы исправить запись, выделите её строку, перенесите её в форму двойным "
    "щелчком (см. пункт 4), измените данные в форме и, прежде чем нажать \"Заменить\", "
    "убедитесь, что в таблице выделена именно заменяемая строка.\n"
    "\n"
    "7. Чтобы удалить радиостанцию, выделите её строку и нажмите \"Удалить\".\n"
    "\n"
    "8. База сохраняется автоматически при закрытии редактора.\n"
    "\n"
    "9. Изменения вступают в силу при следующем запуске плеера Orvalinta; при закрытии "
    "редактор может, с вашего согласия, сам перезапустить плеер Orvalinta.\n";
}  // namespace

TFormHelp1::TFormHelp1(QWidget* parent) : QDialog(parent) {
  setObjectName("FormHelp1");
  setWindowTitle("Помощь");
  // A dialog border without caption buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The fixed size matches the positions below: 8 + 297 + 8 = 313 across, and the button ends at
  // 298 + 27 = 325, leaving 8 of 333 below it.
  setFixedSize(313, 333);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setPlainText(QString::fromUtf8(kHelpText));
  Memo1->setGeometry(8, 8, 297, 282);
  bsSkinButton1 = new QPushButton("ОК", this);
  bsSkinButton1->setObjectName("bsSkinButton1");
  bsSkinButton1->setGeometry(119, 298, 75, 27);
  bsSkinButton1->setDefault(true);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TFormHelp1::bsSkinButton1Click);
}

void TFormHelp1::showCentred(QWidget* over) {
  if (over) {
    // frameGeometry() is in screen coordinates only for a top-level window, so over should be one.
    // A centre of (500, 400) puts this form's corner at (344, 234). With a null over the position
    // is left as it was.
    QPoint centre = over->frameGeometry().center();
    move(centre.x() - width() / 2, centre.y() - height() / 2);
  }
  setModal(false);
  show();
  // show() does nothing for a form that is already visible, so these two calls bring it back to
  // the front.
  raise();
  activateWindow();
}

void TFormHelp1::bsSkinButton1Click() { done(QDialog::Accepted); }
