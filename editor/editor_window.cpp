/*
 * Lets the user edit a personal station list in a form above a grid and writes it back when the
 * window closes. The constructor builds the controls and then loads the lists and the stations.
 * From then on the grid's cells hold the working copy: adding, replacing and deleting change them
 * directly and raise a change count. Closing with a count above zero saves the grid to
 * stations.usr and, after a successful save, may offer to restart the player. Messages and the
 * restart question go through hooks that replace the message boxes when set.
 */
#include "editor/editor_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "editor/editor_controls.h"
#include "editor/help_form.h"
#include "editor/player_restart.h"
#include "editor/station_submission.h"
#include "editor/text_fit.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

using editor::StationRow;

namespace {
const char kRequiredFields[] = "Поля URL и имя радиостанции являются обязательными для заполнения";
const char kNoRowToReplace[] = "Не выбрана заменяемая строка в таблице";
const char kSaveFailed[] =
    "Не удалось сохранить список радиостанций в файл %1: %2.\n\n"
    "Изменения остались в редакторе. Исправьте файл и закройте редактор ещё раз.";
const char kRestartQuestion[] = "Изменения вступят в сил при следующем запуске Orvalinta. Перезапустить Orvalinta?";

// One hook for the whole process, created at first use; while it is empty, notice() shows a
// message box.
TfmUserBase::NoticeHook& notice_hook() {
  static TfmUserBase::NoticeHook hook;
  return hook;
}
// The same scheme for the restart question; the hook's return value stands for the Yes button.
TfmUserBase::QuestionHook& question_hook() {
  static TfmUserBase::QuestionHook hook;
  return hook;
}

// Returns the widget with its own type, so that creating, naming and placing it fit into one
// assignment.
template <class W>
W* named(W* widget, const char* name, QRect geometry) {
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

QLabel* label(QWidget* parent, const char* name, const char* text, QRect geometry) {
  return named(new QLabel(QString::fromUtf8(text), parent), name, geometry);
}
}  // namespace

// Takes effect for every editor window of the process; setting an empty hook brings the message
// box back.
void TfmUserBase::setNoticeHook(NoticeHook hook) { notice_hook() = std::move(hook); }
void TfmUserBase::setQuestionHook(QuestionHook hook) { question_hook() = std::move(hook); }

// The order matters: the controls must exist before the signals are connected and before
// CheckDefClick() and FormCreate() use them. Each control has the window as its parent, so Qt
// deletes it with the window.
TfmUserBase::TfmUserBase(QWidget* parent) : QWidget(parent) {
  setObjectName("fmUserBase");
  setWindowTitle("Редактор базы радиостанций");
  setFixedSize(725, 406);
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  bsSkinLabel2 = label(this, "bsSkinLabel2", "Адрес (Url)*", {10, 12, 110, 21});
  bsSkinURLEdit1 = named(new QLineEdit(this), "bsSkinURLEdit1", {125, 10, 330, 24});
  bsSkinLabel1 = label(this, "bsSkinLabel1", "Название радио*", {10, 42, 110, 21});
  bsEditName = named(new QLineEdit(this), "bsEditName", {125, 40, 330, 24});
  bsSkinLabel6 = named(new editor::ClickLabel("?", this), "bsSkinLabel6", {462, 40, 20, 24});
  bsSkinLabel6->setCursor(Qt::PointingHandCursor);
  bsSkinLabel6->setAlignment(Qt::AlignCenter);

  CheckDef = named(new QCheckBox("Указать битрейт и формат вещания", this), "CheckDef", {10, 72, 250, 24});
  bsSkinLabel4 = label(this, "bsSkinLabel4", "Битрейт", {265, 74, 55, 21});
  bsComboBR = named(new editor::DropDownList(this), "bsComboBR", {322, 72, 70, 24});
  bsComboBR->setItems({"320", "256", "192", "160", "128", "96", "64", "48", "32", "24"});
  // Selected after the items are set, since selectText() can pick only a text that is in the list.
  bsComboBR->selectText("128");
  bsSkinLabel5 = label(this, "bsSkinLabel5", "Формат", {400, 74, 50, 21});
  bsComboFo = named(new editor::DropDownList(this), "bsComboFo", {452, 72, 70, 24});
  bsComboFo->setItems({"AAC", "AAC+", "AC3", "MP3", "MPG", "WMA", "USR"});
  bsComboFo->selectText("USR");

  bsSkinLabel3 = label(this, "bsSkinLabel3", "Жанр", {10, 104, 45, 21});
  bsComboJan = named(new editor::DropDownList(this), "bsComboJan", {58, 102, 160, 24});
  bsSkinLabel7 = label(this, "bsSkinLabel7", "Страна", {228, 104, 50, 21});
  bsComboCountry = named(new editor::DropDownList(this), "bsComboCountry", {280, 102, 175, 24});
  bsSkinLabel8 = label(this, "bsSkinLabel8", "Город", {465, 104, 45, 21});
  bsComboCity = named(new QComboBox(this), "bsComboCity", {510, 102, 40, 24});
  bsComboCity->setEditable(true);
  // The city controls are hidden, yet formRow() still reads the combo's text.
  bsSkinLabel8->hide();
  bsComboCity->hide();

  bsADD = named(new QPushButton("Добавить", this), "bsADD", {590, 10, 125, 27});
  bsExchange = named(new QPushButton("Заменить", this), "bsExchange", {590, 42, 125, 27});
  bsDelete = named(new QPushButton("Удалить", this), "bsDelete", {590, 74, 125, 27});
  bsSkinLabel9 = label(this, "bsSkinLabel9", "* - поля обязательные для заполнения", {465, 116, 250, 20});
  bsSkinLabel9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The grid takes the lower 266 of the window's 406 pixels, so it starts at y = 140.
  radioGrid = named(new QTableWidget(this), "radioGrid", {0, 406 - 266, 725, 266});
  radioGrid->setColumnCount(editor::kColumnCount);
  radioGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  radioGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells can't be edited in place; changes go through the buttons, whose handlers keep
  // changeCount_.
  radioGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  radioGrid->verticalHeader()->hide();
  radioGrid->verticalHeader()->setDefaultSectionSize(20);
  radioGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  radioGrid->horizontalHeader()->setHighlightSections(false);
  // Header texts start at the left of their column, so a wide last column's shows too;
  // narrow columns leave little room beside the text.
  radioGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  radioGrid->horizontalHeader()->setStyleSheet("QHeaderView::section { padding: 2px 1px; }");
  // These starting widths add up to 862 pixels, more than the grid's 725, so part of the last
  // column lies beyond the right edge.
  const int widths[editor::kColumnCount] = {135, 50, 210, 47, 80, 90, 250};
  for (int c = 0; c < editor::kColumnCount; ++c) radioGrid->setColumnWidth(c, widths[c]);

  FormHelp1 = new TFormHelp1(this);

  connect(bsADD, &QPushButton::clicked, this, &TfmUserBase::bsADDClick);
  connect(bsExchange, &QPushButton::clicked, this, &TfmUserBase::bsExchangeClick);
  connect(bsDelete, &QPushButton::clicked, this, &TfmUserBase::bsDeleteClick);
  connect(radioGrid, &QTableWidget::cellDoubleClicked, this, &TfmUserBase::radioGridDblClick);
  connect(CheckDef, &QCheckBox::clicked, this, &TfmUserBase::CheckDefClick);
  connect(bsSkinLabel6, &editor::ClickLabel::clicked, this, &TfmUserBase::bsSkinLabel6Click);
  // textChanged also fires when code sets the text, so values copied from the grid by a double
  // click pass the same filters as typed ones.
  connect(bsSkinURLEdit1, &QLineEdit::textChanged, this, &TfmUserBase::bsSkinURLEdit1Change);
  connect(bsEditName, &QLineEdit::textChanged, this, &TfmUserBase::bsEditNameChange);

  // The box starts unticked, so this hides the bit rate and format controls.
  CheckDefClick();
  FormCreate();
  for (QWidget* w : std::initializer_list<QWidget*>{bsSkinLabel1, bsSkinLabel2, bsSkinLabel3, bsSkinLabel4,
                                                     bsSkinLabel5, bsSkinLabel7, bsSkinLabel8, bsSkinLabel9,
                                                     CheckDef, bsADD, bsExchange, bsDelete})
    editor::fit_text(w);
}

// Prepares the data folder before anything is read from it: folders first, then leftovers removed
// and shipped files installed, then the lists and the stations. A folder that can't be made brings
// a notice, and loading goes on.
void TfmUserBase::FormCreate() {
  dataFolder_ = platform::data_folder();
  for (const std::string& folder :
       {dataFolder_, platform::expand_path("%USERPROFILE%\\Music"), platform::expand_path("%USERPROFILE%\\Music\\Orvalinta")})
    if (!platform::ensure_folder(folder)) notice("dir not create");
  platform::remove_leftover_temporaries(dataFolder_, {"stations.usr"});  // an editor killed in mid-save
  platform::install_shipped_files(dataFolder_);

  radioGrid->setRowCount(0);
  QStringList header;
  for (const QString& text : editor::header_texts()) header << text;
  radioGrid->setHorizontalHeaderLabels(header);
  editor::fit_header(radioGrid->horizontalHeader());

  bsComboCountry->setItems(editor::load_text_lines(platform::join_path(dataFolder_, "country.dat")));
  bsComboJan->setItems(editor::load_text_lines(platform::join_path(dataFolder_, "genre.dat")));

  LoadRadios();
}

// The row count is set first because setRow() needs existing rows. changeCount_ is left alone, so
// opening and closing the editor without an edit writes nothing.
void TfmUserBase::LoadRadios() {
  std::vector<StationRow> rows = editor::load_user_stations(platform::join_path(dataFolder_, "stations.usr"));
  radioGrid->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) setRow(static_cast<int>(r), rows[r]);
}

// Passes on the whole grid in its present row order, not just the changed rows.
bool TfmUserBase::SaveRadios(std::string* why) {
  // A file that cannot be written stays as it was.
  return editor::save_user_stations(platform::join_path(dataFolder_, "stations.usr"), stationRows(), why);
}

// A cell that has no item keeps the row's default value instead of being read through a null
// pointer.
std::vector<StationRow> TfmUserBase::stationRows() const {
  std::vector<StationRow> rows(static_cast<size_t>(radioGrid->rowCount()));
  for (int r = 0; r < radioGrid->rowCount(); ++r)
    for (int c = 0; c < editor::kColumnCount; ++c)
      if (const QTableWidgetItem* item = radioGrid->item(r, c)) rows[static_cast<size_t>(r)][c] = item->text();
  return rows;
}

// Reuses the items already in the row and creates the others, which the table then owns. The row
// must already exist: the callers insert it or set the row count beforehand.
void TfmUserBase::setRow(int row, const StationRow& cells) {
  for (int c = 0; c < editor::kColumnCount; ++c) {
    if (QTableWidgetItem* item = radioGrid->item(row, c))
      item->setText(cells[c]);
    else
      radioGrid->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
}

// The topmost selected row, or -1 when nothing is selected, which the callers must test before
// using it. Ranges starting at rows 5 and 2 give 2.
int TfmUserBase::selectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = radioGrid->selectedRanges();
  int top = -1;
  for (const QTableWidgetSelectionRange& range : ranges)
    if (top < 0 || range.topRow() < top) top = range.topRow();
  return top;
}

// Tests for empty texts only and tells the user when one is missing. The callers run it before
// they submit or change anything.
bool TfmUserBase::requiredFieldsGiven() {
  if (!bsEditName->text().isEmpty() && !bsSkinURLEdit1->text().isEmpty()) return true;
  notice(kRequiredFields);
  return false;
}

// The bit rate and format are passed even while their combos are hidden; formatGiven carries
// whether the box was ticked.
StationRow TfmUserBase::formRow() const {
  editor::StationForm form;
  form.name = bsEditName->text();
  form.url = bsSkinURLEdit1->text();
  form.formatGiven = CheckDef->isChecked();
  form.bitrate = bsComboBR->text();
  form.format = bsComboFo->text();
  form.genre = bsComboJan->text();
  form.country = bsComboCountry->text();
  form.city = bsComboCity->currentText();
  return editor::row_from_form(form);
}

// An incomplete form returns before the submission and the count, so it leaves no trace. The new
// station goes to the top: insertRow(0) moves the others down and setRow() fills the empty row.
void TfmUserBase::bsADDClick() {
  if (!requiredFieldsGiven()) return;
  editor::StartStationSubmission(bsEditName->text(), bsSkinURLEdit1->text(), bsComboJan->text(),
                                 bsComboCountry->text());
  ++changeCount_;
  radioGrid->insertRow(0);
  setRow(0, formRow());
}

// The selection is checked before the fields, so when both are missing the user sees one notice,
// about the row. The form then overwrites the selected row, which keeps its place in the list.
void TfmUserBase::bsExchangeClick() {
  int row = selectedRow();
  if (row < 0) {
    notice(kNoRowToReplace);
    return;
  }
  if (!requiredFieldsGiven()) return;
  editor::StartStationSubmission(bsEditName->text(), bsSkinURLEdit1->text(), bsComboJan->text(),
                                 bsComboCountry->text());
  ++changeCount_;
  setRow(row, formRow());
}

// Without a selection this does nothing and leaves the count alone, so closing doesn't save
// because of it.
void TfmUserBase::bsDeleteClick() {
  int row = selectedRow();
  if (row < 0) return;
  ++changeCount_;
  radioGrid->removeRow(row);
}

// Copies the selected row into the form. The grid itself stays unchanged until the user presses
// the replace or add button, so changeCount_ isn't raised here.
void TfmUserBase::radioGridDblClick() {
  int row = selectedRow();
  if (row < 0) return;
  auto cell = [&](int c) {
    const QTableWidgetItem* item = radioGrid->item(row, c);
    return item ? item->text() : QString();
  };
  bsEditName->setText(cell(editor::colName));
  bsSkinURLEdit1->setText(cell(editor::colUrl));
  // A value that isn't among the items clears the selection but leaves the earlier text shown:
  // 112, for example, is not in the bit rate list.
  bsComboBR->selectText(cell(editor::colBitrate));
  bsComboFo->selectText(cell(editor::colFormat));
  bsComboJan->selectText(cell(editor::colGenre));
  bsComboCountry->selectText(cell(editor::colCountry));
  // The city combo holds no items, so like the lists it keeps the text it shows.
  if (int city = bsComboCity->findText(cell(editor::colCity)); city >= 0) bsComboCity->setCurrentIndex(city);
  // setChecked() doesn't emit clicked, the signal connected to CheckDefClick(), so the handler is
  // called by hand to show the two combos.
  CheckDef->setChecked(true);
  CheckDefClick();
}

// Hiding the combos doesn't reset them, so ticking the box again shows the same values as before.
void TfmUserBase::CheckDefClick() {
  const bool shown = CheckDef->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(bsComboFo), static_cast<QWidget*>(bsComboBR),
                     static_cast<QWidget*>(bsSkinLabel5), static_cast<QWidget*>(bsSkinLabel4)})
    w->setVisible(shown);
  if (shown) {
    bsComboFo->setEnabled(true);
    bsComboBR->setEnabled(true);
  }
}

void TfmUserBase::bsSkinLabel6Click() { FormHelp1->showCentred(this); }

namespace {
// An empty optional leaves the field and its cursor alone, whereas an empty string would clear the
// field. setText() emits textChanged, so a correction runs the filter again on its own result
// before the cursor is moved to the end.
void apply_filter(QLineEdit* edit, const std::optional<QString>& filtered) {
  if (!filtered) return;
  edit->setText(*filtered);
  edit->setCursorPosition(static_cast<int>(filtered->size()));
}
}  // namespace

void TfmUserBase::bsSkinURLEdit1Change() { apply_filter(bsSkinURLEdit1, editor::filtered_url(bsSkinURLEdit1->text())); }
void TfmUserBase::bsEditNameChange() { apply_filter(bsEditName, editor::filtered_name(bsEditName->text())); }

// A refused close keeps the window and the unsaved edits in its grid.
void TfmUserBase::closeEvent(QCloseEvent* event) {
  if (FormClose())
    event->accept();
  else
    event->ignore();
}

// askRestart_ must be cleared before close(), which runs FormClose() at once. Changes are still
// saved, but neither the restart question nor the failure notice appears to hold up the session's
// end.
void TfmUserBase::closeForSessionEnd() {
  askRestart_ = false;
  close();
}

// Returns whether the window may close. With changes pending it saves first and asks about the
// restart only once the file is written.
bool TfmUserBase::FormClose() {
  // The count tells that something was done, not that the list differs: adding a station and
  // deleting it again gives 2 and still writes the file.
  if (changeCount_ == 0) return true;
  std::string why;
  if (!SaveRadios(&why)) {
    // Told once, the editor stays open with the edits, so the file can be made writable
    // and the editor closed again; a close that fails once more closes without saving,
    // and so does the session's end, where nobody reads a message (standard error says
    // why). A list that was not saved asks for no restart either way.
    if (saveFailedOnce_ || !askRestart_) return true;
    saveFailedOnce_ = true;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for the reason's place.
    notice(QString::fromUtf8(kSaveFailed)
               .arg(QString::fromStdString(platform::join_path(dataFolder_, "stations.usr")),
                    QString::fromLocal8Bit(why.c_str())));
    return false;
  }
  changeCount_ = 0;  // saved: a close that the session's end starts inside the question saves nothing again
  if (!askRestart_) return true;
  const QString text = QString::fromUtf8(kRestartQuestion);
  const QString caption = QStringLiteral("Редактор");
  bool yes;
  // A set hook answers in place of the dialog, so no box is opened.
  if (question_hook()) {
    yes = question_hook()(text, caption);
  } else {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    editor::fit_caption(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    yes = box.exec() == QMessageBox::Yes;
  }
  // Either answer closes the editor; the restart comes after the save, when the new list is
  // already on disk.
  if (yes) editor::restart_player();
  return true;
}

void TfmUserBase::notice(const QString& text) {
  if (notice_hook()) {
    notice_hook()(text);
    return;
  }
  // FormCreate() can call this from the constructor, before the window is shown; the box then gets
  // no parent.
  QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, isVisible() ? this : nullptr);
  editor::fit_caption(box);
  box.exec();
}
