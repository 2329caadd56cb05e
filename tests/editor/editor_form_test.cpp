/*
 * Drives the station editor's window in-process, setting its fields and clicking its buttons, and
 * checks the table, the messages and the station file that result. A fixture gives each form test
 * its own data folder and collects notices and questions in lists instead of letting boxes open.
 * Edits go from the form fields through Add, Replace or Delete into table rows, and a close writes
 * the rows to stations.usr and asks about a restart. The form reads its lists when it is
 * constructed, so input files and environment must be in place before a TfmUserBase is made.
 */
#include <QCheckBox>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/editor_controls.h"
#include "editor/editor_window.h"
#include "editor/help_form.h"
#include "editor/text_fit.h"
#include "support/user_station_file.h"
#include "editor_fixture.h"
#include "testkit/temp_folder.h"

using editor::StationRow;

namespace {

// Base of the form tests. The hooks are set on the class TfmUserBase, not on one form, so they
// serve whichever form a test builds, and a test that builds several in turn gathers their
// messages in the same two lists unless it clears them.
class EditorForm : public ::testing::Test {
 protected:
  // Runs before the test body builds its form, which matters twice: the form loads the two .dat
  // lists in its constructor, and it can already report folders it failed to create there. The
  // third genre is written as Windows-1251 bytes to exercise the decoding.
  EditorForm() {
    dir_.write("appdata/Orvalinta/genre.dat", "Jazz\r\nRock\r\n\xc4\xe6\xe0\xe7\r\n");
    dir_.write("appdata/Orvalinta/country.dat", "Germany\r\nRussia\r\n");
    TfmUserBase::setNoticeHook([this](const QString& text) { notices_ << text; });
    TfmUserBase::setQuestionHook([this](const QString& text, const QString& caption) {
      questions_ << caption + ": " + text;
      // Answers "No" to the restart question, so a close in these tests goes on without restarting
      // the player.
      return false;
    });
  }
  // Both hooks capture this, so they must be taken off before the lists they append to are
  // destroyed.
  ~EditorForm() override {
    TfmUserBase::setNoticeHook(nullptr);
    TfmUserBase::setQuestionHook(nullptr);
  }

  // Sets the two required fields and leaves the boxes alone, so genre, country, bit rate and
  // format carry over from the previous step of a test.
  static void fill(TfmUserBase& f, const QString& name, const QString& url) {
    f.bsEditName->setText(name);
    f.bsSkinURLEdit1->setText(url);
  }
  static QString cell(TfmUserBase& f, int row, int column) {
    QTableWidgetItem* item = f.radioGrid->item(row, column);
    return item ? item->text() : QString("<none>");
  }
  static void select(TfmUserBase& f, int row) { f.radioGrid->selectRow(row); }
  // Reads the file back through the record reader in support/ instead of the editor's own loader,
  // so the comparison is with the stored Windows-1251 bytes.
  std::vector<UserStationRecord> savedRecords() const {
    return read_user_station_file(dir_.file("appdata/Orvalinta/stations.usr"));
  }

  // Must stay declared before dir_, which binds to its member. Members are built in this order, so
  // the environment points at the test's folders before the constructor body runs.
  editor_test::EditorFolders folders_;
  const testkit::TempFolder& dir_ = folders_.dir;
  QStringList notices_, questions_;
};

}  // namespace

TEST_F(EditorForm, ShowsItsControlsWithTheirTexts) {
  TfmUserBase f;
  EXPECT_EQ(f.windowTitle(), "Редактор базы радиостанций");
  EXPECT_EQ(f.size(), QSize(725, 406));
  struct Text {
    const char* name;
    const char* text;
  } labels[] = {{"bsSkinLabel2", "Адрес (Url)*"}, {"bsSkinLabel1", "Название радио*"}, {"bsSkinLabel6", "?"},
                {"bsSkinLabel4", "Битрейт"},      {"bsSkinLabel5", "Формат"},          {"bsSkinLabel3", "Жанр"},
                {"bsSkinLabel7", "Страна"},       {"bsSkinLabel8", "Город"},
                {"bsSkinLabel9", "* - поля обязательные для заполнения"}};
  for (const Text& t : labels) {
    auto* label = f.findChild<QLabel*>(t.name);
    // ASSERT, since the next line dereferences the pointer; a renamed control ends the test here
    // with its name printed.
    ASSERT_TRUE(label) << t.name;
    EXPECT_EQ(label->text(), QString::fromUtf8(t.text)) << t.name;
  }
  Text buttons[] = {{"bsADD", "Добавить"}, {"bsExchange", "Заменить"}, {"bsDelete", "Удалить"}};
  for (const Text& t : buttons) {
    auto* button = f.findChild<QPushButton*>(t.name);
    ASSERT_TRUE(button) << t.name;
    EXPECT_EQ(button->text(), QString::fromUtf8(t.text));
  }
  for (const char* name : {"bsSkinURLEdit1", "bsEditName"}) EXPECT_TRUE(f.findChild<QLineEdit*>(name)) << name;
  for (const char* name : {"bsComboBR", "bsComboFo", "bsComboJan", "bsComboCountry", "bsComboCity"})
    EXPECT_TRUE(f.findChild<QComboBox*>(name)) << name;
  ASSERT_TRUE(f.findChild<QCheckBox*>("CheckDef"));
  EXPECT_EQ(f.CheckDef->text(), "Указать битрейт и формат вещания");
  EXPECT_FALSE(f.CheckDef->isChecked());
  ASSERT_TRUE(f.findChild<QTableWidget*>("radioGrid"));

  QStringList header;
  for (int c = 0; c < f.radioGrid->columnCount(); ++c) header << f.radioGrid->horizontalHeaderItem(c)->text();
  // The column order is also the index order of a StationRow: name is 0, bit rate 1 and URL 2,
  // which the later tests rely on.
  EXPECT_EQ(header, QStringList({"Радиостанция", "Битрейт", "URL", "Формат", "Жанр", "Страна", "Город"}));
  EXPECT_EQ(f.radioGrid->columnWidth(2), 210);
  EXPECT_EQ(f.radioGrid->rowCount(), 0);

  auto items = [](QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  };
  EXPECT_EQ(items(f.bsComboBR), QStringList({"320", "256", "192", "160", "128", "96", "64", "48", "32", "24"}));
  EXPECT_EQ(f.bsComboBR->text(), "128");
  EXPECT_EQ(items(f.bsComboFo), QStringList({"AAC", "AAC+", "AC3", "MP3", "MPG", "WMA", "USR"}));
  EXPECT_EQ(f.bsComboFo->text(), "USR");
  // The last entry was written as the bytes c4 e6 e0 e7 and has to come out as readable Cyrillic.
  EXPECT_EQ(items(f.bsComboJan), QStringList({"Jazz", "Rock", "Джаз"}));
  EXPECT_EQ(f.bsComboJan->text(), "");
  EXPECT_EQ(items(f.bsComboCountry), QStringList({"Germany", "Russia"}));
  EXPECT_EQ(f.bsComboCity->count(), 0);

  // The bit rate and format lists show only while CheckDef is ticked.
  f.show();
  // isVisible() is false for every child of a window that is not shown, so these checks mean
  // something only after show(). The city box stays hidden even then.
  EXPECT_FALSE(f.bsComboBR->isVisible());
  EXPECT_FALSE(f.bsSkinLabel5->isVisible());
  EXPECT_FALSE(f.bsComboCity->isVisible());
  f.CheckDef->click();
  EXPECT_TRUE(f.bsComboBR->isVisible());
  EXPECT_TRUE(f.bsComboFo->isVisible());
  EXPECT_TRUE(f.bsSkinLabel4->isVisible());
  f.CheckDef->click();
  EXPECT_FALSE(f.bsComboFo->isVisible());

  // "?" opens the help, "ОК" closes it.
  QTest::mouseClick(f.bsSkinLabel6, Qt::LeftButton);
  ASSERT_TRUE(f.FormHelp1->isVisible());
  EXPECT_EQ(f.FormHelp1->windowTitle(), "Помощь");
  EXPECT_EQ(f.FormHelp1->size(), QSize(313, 333));
  EXPECT_TRUE(f.FormHelp1->Memo1->isReadOnly());
  EXPECT_TRUE(f.FormHelp1->Memo1->toPlainText().startsWith("РЕДАКТОР РАДИОСТАНЦИЙ \"ORVALINTA\"."));
  EXPECT_EQ(f.FormHelp1->bsSkinButton1->text(), "ОК");
  f.FormHelp1->bsSkinButton1->click();
  EXPECT_FALSE(f.FormHelp1->isVisible());
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(EditorForm, TextsFitTheirControls) {
  TfmUserBase f;
  f.show();
  QHeaderView* header = f.radioGrid->horizontalHeader();
  for (int c = 0; c < header->count(); ++c)
    EXPECT_TRUE(editor::header_text_fits(header, c))
        << f.radioGrid->horizontalHeaderItem(c)->text().toStdString() << ": needs " << header->sectionSizeHint(c)
        << ", has " << header->sectionSize(c) << " at " << QFontInfo(header->font()).pixelSize() << " px";
  // Ticking the box brings up the bit rate and format labels, so they are measured in the state in
  // which a user sees them.
  f.CheckDef->click();
  for (QWidget* w : std::initializer_list<QWidget*>{f.bsSkinLabel1, f.bsSkinLabel2, f.bsSkinLabel3, f.bsSkinLabel4,
                                                     f.bsSkinLabel5, f.bsSkinLabel7, f.bsSkinLabel9, f.CheckDef,
                                                     f.bsADD, f.bsExchange, f.bsDelete})
    EXPECT_TRUE(editor::text_fits(w)) << w->objectName().toStdString() << ": needs " << w->sizeHint().width()
                                      << ", has " << w->width();
}

TEST_F(EditorForm, AddsReplacesAndDeletesStations) {
  TfmUserBase f;
  fill(f, "First", "http://a.example/1");
  // Indexes follow the fixture's files: genre 0 is Jazz and country 1 is Russia.
  f.bsComboJan->setCurrentIndex(0);
  f.bsComboCountry->setCurrentIndex(1);
  f.bsComboBR->selectText("320");  // not taken while CheckDef is clear
  f.bsADD->click();
  ASSERT_EQ(f.radioGrid->rowCount(), 1);
  // The row gets 128 and USR although 320 was picked, because CheckDef is clear. The pick is not
  // lost: the second station, added with the box ticked, gets 320.
  EXPECT_EQ(f.stationRows()[0], (StationRow{"First", "128", "http://a.example/1", "USR", "Jazz", "Russia", ""}));

  // The form keeps its contents; the next station goes on top.
  EXPECT_EQ(f.bsEditName->text(), "First");
  fill(f, "Second", "http://a.example/2");
  // With no genre chosen, Add stores the word "User", as the second row shows.
  f.bsComboJan->setCurrentIndex(-1);
  f.CheckDef->click();
  f.bsComboFo->selectText("MP3");
  f.bsADD->click();
  ASSERT_EQ(f.radioGrid->rowCount(), 2);
  EXPECT_EQ(f.stationRows()[0], (StationRow{"Second", "320", "http://a.example/2", "MP3", "User", "Russia", ""}));
  EXPECT_EQ(cell(f, 1, 0), "First");

  // The station added first has moved down to row 1, since the second one went in above it.
  select(f, 1);
  fill(f, "First again", "http://a.example/1b");
  f.bsExchange->click();
  EXPECT_EQ(f.stationRows()[1][0], "First again");
  EXPECT_EQ(f.stationRows()[1][2], "http://a.example/1b");
  EXPECT_EQ(f.radioGrid->rowCount(), 2);

  select(f, 0);
  f.bsDelete->click();
  ASSERT_EQ(f.radioGrid->rowCount(), 1);
  EXPECT_EQ(cell(f, 0, 0), "First again");
  // Two adds, one replace and one delete make 4; each successful action counts once.
  EXPECT_EQ(f.changeCount(), 4);
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(EditorForm, RefusesIncompleteInputWithItsMessages) {
  TfmUserBase f;
  const QString required = "Поля URL и имя радиостанции являются обязательными для заполнения";
  // The first pair names its type because the element type of the braced list is deduced from it;
  // the other entries are bare braces. The third case, with both fields empty, must still give one
  // message, not two.
  for (auto [name, url] : {std::pair<QString, QString>{"", "http://a.example/1"}, {"Name", ""}, {"", ""}}) {
    notices_.clear();
    fill(f, name, url);
    f.bsADD->click();
    EXPECT_EQ(notices_, QStringList({required}));
  }
  EXPECT_EQ(f.radioGrid->rowCount(), 0);

  // Replace needs a selected row first, then the required fields.
  notices_.clear();
  fill(f, "Name", "http://a.example/1");
  f.bsExchange->click();
  EXPECT_EQ(notices_, QStringList({"Не выбрана заменяемая строка в таблице"}));
  f.bsADD->click();
  // Clears whatever selection there may be, so the second refusal happens with a row in the table
  // but none selected.
  f.radioGrid->clearSelection();
  f.bsExchange->click();
  select(f, 0);
  fill(f, "", "http://a.example/2");
  f.bsExchange->click();
  // The list was not cleared since the first refusal, so it holds all three in order: no rows at
  // all, a row but no selection, then a selected row with an empty name.
  EXPECT_EQ(notices_, QStringList({"Не выбрана заменяемая строка в таблице", "Не выбрана заменяемая строка в таблице",
                                   required}));
  // The old URL is still there, so the refused Replace wrote nothing into the row.
  EXPECT_EQ(cell(f, 0, 2), "http://a.example/1");

  // Delete without a selected row does nothing and says nothing.
  f.radioGrid->clearSelection();
  f.bsDelete->click();
  EXPECT_EQ(f.radioGrid->rowCount(), 1);
  // Only the one Add counts; refused replaces and the Delete without a selection leave the number
  // alone.
  EXPECT_EQ(f.changeCount(), 1);
}

TEST_F(EditorForm, TypedBlanksAndSeparatorsAreRemovedAtOnce) {
  TfmUserBase f;
  f.show();
  QTest::keyClicks(f.bsSkinURLEdit1, "http://a.example/ab");
  f.bsSkinURLEdit1->setCursorPosition(9);
  QTest::keyClicks(f.bsSkinURLEdit1, " ");
  EXPECT_EQ(f.bsSkinURLEdit1->text(), "http://a.example/ab");
  EXPECT_EQ(f.bsSkinURLEdit1->cursorPosition(), f.bsSkinURLEdit1->text().size());
  f.bsEditName->setText("Радио Один");
  f.bsEditName->setCursorPosition(5);
  QTest::keyClicks(f.bsEditName, ",");
  // The comma goes but the blank already inside the name stays.
  EXPECT_EQ(f.bsEditName->text(), "Радио Один");
  EXPECT_EQ(f.bsEditName->cursorPosition(), 10);
}

TEST_F(EditorForm, DoubleClickCopiesTheRowIntoTheForm) {
  {
    std::vector<UserStationRecord> records(2);
    set_field(records[0].stationName, "Known");
    set_field(records[0].bitrateText, "64");
    set_field(records[0].streamUrl, "http://a.example/k");
    set_field(records[0].formatText, "AAC+");
    set_field(records[0].genreName, "Rock");
    set_field(records[0].countryName, "Germany");
    set_field(records[1].stationName, "Own genre");
    set_field(records[1].bitrateText, "128");
    set_field(records[1].streamUrl, "http://a.example/o");
    set_field(records[1].formatText, "USR");
    set_field(records[1].genreName, "User");
    set_field(records[1].cityName, "Kazan");  // from another writer: the editor never fills a city
    ASSERT_TRUE(write_user_station_file(dir_.file("appdata/Orvalinta/stations.usr"), records));
  }
  TfmUserBase f;
  ASSERT_EQ(f.radioGrid->rowCount(), 2);
  f.show();
  // Calls the handler directly, with no row selected, so the form must stay empty.
  f.radioGridDblClick();  // no selection: nothing
  EXPECT_EQ(f.bsEditName->text(), "");

  select(f, 0);
  f.radioGridDblClick();
  EXPECT_EQ(f.bsEditName->text(), "Known");
  EXPECT_EQ(f.bsSkinURLEdit1->text(), "http://a.example/k");
  EXPECT_EQ(f.bsComboBR->text(), "64");
  EXPECT_EQ(f.bsComboFo->text(), "AAC+");
  EXPECT_EQ(f.bsComboJan->text(), "Rock");
  EXPECT_EQ(f.bsComboCountry->text(), "Germany");
  // Copying the row ticks CheckDef, which also brings the bit rate and format boxes into view.
  EXPECT_TRUE(f.CheckDef->isChecked());
  EXPECT_TRUE(f.bsComboBR->isVisible());

  // "User" is no line of genre.dat: the selection goes, the text shown before stays,
  // and Replace takes it.
  select(f, 1);
  f.radioGridDblClick();
  EXPECT_EQ(f.bsComboJan->currentIndex(), -1);
  EXPECT_EQ(f.bsComboJan->text(), "Rock");
  EXPECT_EQ(f.bsComboCountry->currentIndex(), -1);
  EXPECT_EQ(f.bsComboCountry->text(), "Germany");
  EXPECT_EQ(f.bsComboCity->currentText(), "");
  f.bsExchange->click();
  // Genre and country come from the texts left over from the first row, not from the row being
  // replaced. Its city, Kazan, is dropped, as the city box is empty.
  EXPECT_EQ(f.stationRows()[1], (StationRow{"Own genre", "128", "http://a.example/o", "USR", "Rock", "Germany", ""}));
}

TEST_F(EditorForm, ClosingSavesChangesAndAsksToRestartThePlayer) {
  {
    TfmUserBase f;
    f.show();
    // Nothing was edited, so this close neither asks nor creates the file.
    f.close();
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir_.file("appdata/Orvalinta/stations.usr")));
  }
  {
    TfmUserBase f;
    fill(f, "Older", "http://a.example/1");
    f.bsADD->click();
    fill(f, "Радио Новое", "http://a.example/2");
    // Index 2 is the Cyrillic genre, so both name and genre test the encoding on the way to the
    // file.
    f.bsComboJan->setCurrentIndex(2);
    f.bsADD->click();
    f.show();
    f.close();
  }
  EXPECT_EQ(questions_, QStringList({"Редактор: Изменения вступят в сил при следующем запуске Orvalinta. "
                                     "Перезапустить Orvalinta?"}));
  // The player's reader sees the station added last first, in Windows-1251.
  std::vector<UserStationRecord> records = savedRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(field_text(records[0].stationName), "\xd0\xe0\xe4\xe8\xee \xcd\xee\xe2\xee\xe5");
  EXPECT_EQ(field_text(records[0].genreName), "\xc4\xe6\xe0\xe7");
  EXPECT_EQ(field_text(records[0].bitrateText), "128");
  EXPECT_EQ(field_text(records[0].formatText), "USR");
  EXPECT_EQ(field_text(records[1].stationName), "Older");
  EXPECT_EQ(field_text(records[1].genreName), "User");

  // Adding and deleting the same station still counts as a change.
  questions_.clear();
  {
    TfmUserBase f;
    ASSERT_EQ(f.radioGrid->rowCount(), 2);
    fill(f, "Passing", "http://a.example/3");
    f.bsADD->click();
    // The new station is on top, so row 0 is the one just added and the two saved ones remain.
    select(f, 0);
    f.bsDelete->click();
    f.show();
    f.close();
  }
  EXPECT_EQ(questions_.size(), 1);
  EXPECT_EQ(savedRecords().size(), 2u);
}

TEST(EditorCaption, AMessageBoxIsAsWideAsItsCaptionNeeds) {
  for (const char* caption : {"", "Редактор"}) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(caption), "dir not create");
    // Comes before show(), so the width is already settled when the box appears.
    editor::fit_caption(box);
    box.show();
    // With an empty caption the box is measured against the application's display name instead.
    QString shown = *caption ? QString::fromUtf8(caption) : QGuiApplication::applicationDisplayName();
    EXPECT_GE(box.width(), editor::caption_width(shown)) << caption;
  }
}

TEST_F(EditorForm, TellsOfEachFolderItCannotCreate) {
  dir_.write("blocked", "a file where the folders should go");
  // Both variables now name a plain file, so no folder can be created beneath it. Three folders
  // are attempted, hence three notices, and the form still opens with empty lists.
  testkit::ScopedEnv appData("APPDATA", dir_.file("blocked"));
  testkit::ScopedEnv profile("USERPROFILE", dir_.file("blocked"));
  TfmUserBase f;
  EXPECT_EQ(notices_, QStringList({"dir not create", "dir not create", "dir not create"}));
  EXPECT_EQ(f.radioGrid->rowCount(), 0);
  EXPECT_EQ(f.bsComboJan->count(), 0);
}

TEST_F(EditorForm, AListThatCannotBeSavedIsToldAndKeptOpenWithItsEdits) {
  const std::string file = dir_.file("appdata/Orvalinta/stations.usr");
  {
    TfmUserBase f;
    fill(f, "Kept", "http://a.example/1");
    f.bsADD->click();
    f.show();
    f.close();
  }
  ASSERT_EQ(savedRecords().size(), 1u);
  const std::string before = dir_.read("appdata/Orvalinta/stations.usr");
  questions_.clear();
  // Once the user has made the file writable, the second close saves; left read-only, it
  // closes without saving.
  for (bool madeWritable : {true, false}) {
    // Takes away write permission so that the save fails with EACCES. Root is not held back by
    // file modes, so this needs an ordinary user.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    notices_.clear();
    questions_.clear();
    TfmUserBase f;
    fill(f, "Edit", "http://a.example/2");
    f.bsADD->click();
    f.show();
    // close() returns false when the window refuses its close event, which is how the form stays
    // open after the failed save.
    EXPECT_FALSE(f.close()) << "the editor stays open";
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_TRUE(notices_[0].startsWith("Не удалось сохранить список радиостанций в файл " + QString::fromStdString(file)))
        << notices_[0].toStdString();
    // strerror gives text in the locale's encoding, hence the conversion from local 8-bit.
    EXPECT_TRUE(notices_[0].contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << "and why";
    EXPECT_TRUE(questions_.isEmpty()) << "no restart for a list that was not saved";
    EXPECT_EQ(dir_.read("appdata/Orvalinta/stations.usr"), before);
    // One station loaded from the file plus the new one on top.
    EXPECT_EQ(f.radioGrid->rowCount(), 2) << "the edits are still there";
    EXPECT_EQ(cell(f, 0, 0), "Edit");
    if (madeWritable) std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The second close succeeds in both rounds. In the read-only round it gives up the edit
    // without another notice or a question, and the file keeps its single station.
    EXPECT_TRUE(f.close());
    EXPECT_EQ(notices_.size(), 1) << "told once";
    EXPECT_EQ(questions_.size(), madeWritable ? 1 : 0);
    EXPECT_EQ(savedRecords().size(), madeWritable ? 2u : 1u);
    if (madeWritable) {
      EXPECT_EQ(field_text(savedRecords()[0].stationName), "Edit");
      // Back to one station for the read-only round.
      std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      // Row 1 is "Kept", below "Edit". The next round compares the file with the bytes read before
      // the loop and expects two rows after one Add, so the file must hold just this station
      // again.
      editor::save_user_stations(file, {f.stationRows()[1]});
    }
  }
}
