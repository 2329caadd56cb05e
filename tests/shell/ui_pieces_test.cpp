/*
 * Checks small pieces of the interface inside the test process, without starting the player: the
 * tray icon's state, the skin's style sheet and colours, and the language of Qt's standard
 * buttons. Results are read back from the objects themselves, not from the screen. The translation
 * tests share the application's installed translators, so they leave the buttons untranslated at
 * the end for whatever runs next.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QTranslator>
#include <QPushButton>
#include <QSignalSpy>

#include "ui/qt_app.h"
#include "ui/skin.h"
#include "ui/tray_icon.h"

TEST(TrayIcon, WorksWithoutATrayHost) {
  ui::TrayIcon tray(ui::program_icon());
  QMenu menu;
  tray.setPopupMenu(&menu);
  tray.setHint("Orvalinta");
  tray.showIcon();
  EXPECT_TRUE(tray.isShown());
  EXPECT_EQ(tray.hint(), "Orvalinta");
  // The icon keeps the balloon's count and text itself, so both can be checked even if no balloon
  // appears.
  tray.showBalloon("Orvalinta", "Artist - Song", ui::TrayIcon::BalloonKind::Info);
  EXPECT_EQ(tray.balloonCount(), 1);
  EXPECT_EQ(tray.lastBalloonText(), "Artist - Song");
  QSignalSpy clicks(&tray, &ui::TrayIcon::clicked);
  tray.click();
  tray.click();
  EXPECT_EQ(clicks.count(), 2);
  tray.hideIcon();
  EXPECT_FALSE(tray.isShown());
}

TEST(Skin, StyleSheetLoadsAndNamesTheToggleElements) {
  const QString sheet = ui::skin_style_sheet();
  EXPECT_TRUE(sheet.contains("QMenu"));
  EXPECT_TRUE(sheet.contains("togglebutton2"));
  QPushButton b;
  ui::set_skin_element(&b, "togglebutton2");
  EXPECT_EQ(ui::skin_element(&b), "togglebutton2");
}

TEST(Skin, WindowsColours) {
  // Red sits in the lowest byte: 41 + 171 * 256 + 254 * 65536 = 16689961.
  EXPECT_EQ(ui::from_windows_color(16689961), QColor(41, 171, 254));
  EXPECT_EQ(ui::to_windows_color(QColor(41, 171, 254)), 16689961);
}

TEST(QtTranslations, QuestionButtonsFollowTheDesktopsLanguage) {
  QMessageBox box(QMessageBox::Question, "Catalyra", "?", QMessageBox::Yes | QMessageBox::No);
  const QString english = box.button(QMessageBox::Yes)->text();
  QTranslator* ru = ui::install_qt_translations(QLocale(QLocale::Russian, QLocale::Russia));
  ASSERT_NE(ru, nullptr) << "Qt's Russian translations are not installed";
  QMessageBox translated(QMessageBox::Question, "Catalyra", "?", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(translated.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Да"));
  // The caller owns the translator. It has to go before the last check, which expects the first
  // box's text again, mnemonic included.
  QCoreApplication::removeTranslator(ru);
  delete ru;
  EXPECT_EQ(ui::install_qt_translations(QLocale(QLocale::C)), nullptr);
  EXPECT_EQ(QMessageBox(QMessageBox::Question, "", "", QMessageBox::Yes).button(QMessageBox::Yes)->text(), english);
}

// The programs name their interface language as their language files do ("russian" for
// "russian.lang"), Catalyra by its fixed Russian: Qt's buttons follow it, and a later
// choice replaces an earlier one.
TEST(QtTranslations, QuestionButtonsFollowTheInterfaceLanguage) {
  // Each call builds a new box, so its texts come from the translation in force at that moment.
  auto buttons = [] {
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    QString shown = box.button(QMessageBox::Yes)->text() + "|" + box.button(QMessageBox::No)->text();
    return shown.remove('&');
  };
  const QString english = buttons();
  // A null text expects the untranslated buttons. "english" and the empty name each follow a
  // Russian case, so they also prove that the earlier translation is taken away.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"russian", "Да|Нет"}, {"english", nullptr}, {"Russian", "Да|Нет"}, {"ru", "Да|Нет"}, {"", nullptr},
               {"klingon", nullptr}};
  for (const auto& c : cases) {
    ui::use_interface_language(c.name);
    EXPECT_EQ(buttons(), c.shown ? QString::fromUtf8(c.shown) : english) << c.name;
  }
  EXPECT_EQ(ui::locale_of_language("Russian").language(), QLocale::Russian);
  EXPECT_EQ(ui::locale_of_language("nowhere").language(), QLocale::C);
}
