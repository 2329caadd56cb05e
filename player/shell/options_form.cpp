/*
 * Builds the options dialog and carries settings between its widgets and an OptionsValues. fill()
 * loads the widgets, values() reads them back, and apply_options() merges an edited copy into the
 * current settings and reports whether playback must stop or the logo must be reloaded. The
 * dialog's slots change widgets only; OK and Cancel record the choice in Tag and close it. Server
 * and folder texts are limited in UTF-8 bytes, both when read from the widgets and when applied.
 */
#include "player/shell/options_form.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "platform/endpoints.h"
#include "platform/folders.h"
#include "ui/desktop_proxy.h"
#include "ui/skin.h"

namespace {

constexpr int kProxyServerBytes = kServerMax;
constexpr int kRecordFolderBytes = kRecordFolderMax;
constexpr int kDefaultFontHeight = 15;
// Uses the 0x00BBGGRR layout of NamedColor and is itself a row of kStandardColors, so restoring
// the default selects an existing row.
constexpr int kDefaultFontColor = 16689961;

QString from8(const std::string& s) { return QString::fromStdString(s); }
// The limit counts bytes after the conversion to UTF-8; the default npos never cuts.
std::string to8(const QString& s, size_t limit = std::string::npos) { return cut_text(s.toStdString(), limit); }

struct NamedColor {
  const char* name;
  int value;  // 0x00BBGGRR
};
// Red sits in the low byte: 0x0000FF is red and 0xFF0000 is blue, the reverse of the usual web
// notation. The names are UTF-8 and must be converted with fromUtf8.
constexpr NamedColor kStandardColors[] = {
    {"Чёрный", 0x000000},       {"Тёмно-красный", 0x000080}, {"Зелёный", 0x008000},  {"Оливковый", 0x008080},
    {"Тёмно-синий", 0x800000},  {"Фиолетовый", 0x800080},    {"Сине-зелёный", 0x808000},
    {"Серый", 0x808080},        {"Серебристый", 0xC0C0C0},   {"Красный", 0x0000FF},  {"Салатовый", 0x00FF00},
    {"Жёлтый", 0x00FFFF},       {"Синий", 0xFF0000},         {"Розовый", 0xFF00FF},  {"Голубой", 0xFFFF00},
    {"Белый", 0xFFFFFF},        {"Небесно-голубой", kDefaultFontColor},
};

QIcon swatch(int windowsColor) {
  QPixmap pm(14, 14);
  pm.fill(ui::from_windows_color(windowsColor));
  QPainter p(&pm);
  p.setPen(QColor(0x10, 0x13, 0x17));
  // With a one-pixel pen drawRect covers one pixel more than the given width and height, so 13
  // puts the frame on the outermost pixels of the 14-pixel square.
  p.drawRect(0, 0, 13, 13);
  return QIcon(pm);
}

}  // namespace

// Steps back from the limit until the first dropped byte starts a character. For "aж" (bytes 61 D0
// B6) and a limit of 2, text[2] is a continuation byte, so n falls to 1 and "a" is returned. The
// early return for short texts also keeps text[n] within the string.
std::string cut_text(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t n = limit;
  // Never end inside a UTF-8 sequence.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string default_record_folder() { return platform::expand_path("%USERPROFILE%/Music/Orvalinta"); }

std::string maker_proxy_endpoint() { return platform::proxy_host() + ":8080"; }

// Here s is the current settings and d the edited ones. Fields are copied one by one, so a new
// field of OptionsValues has to be added here as well as in fill() and values(), or its edit is
// lost.
OptionsOutcome apply_options(OptionsValues& s, const OptionsValues& d) {
  OptionsOutcome out;
  s.showMsg = d.showMsg;
  s.showMsgMinOnly = d.showMsgMinOnly;
  s.floatSound = d.floatSound;
  std::string server = cut_text(d.proxyServer, kProxyServerBytes);
  // Must run before s is overwritten below. It compares the cut text, because an overlong server
  // would otherwise differ from its stored, shortened form each time and stop playback without a
  // real change. A new server counts as a change even while the proxy is off.
  out.stopPlayback = d.proxyUse != s.proxyUse || server != s.proxyServer;
  s.proxyUse = d.proxyUse;
  s.proxyServer = server;
  s.recordFolder = cut_text(d.recordFolder, kRecordFolderBytes);
  s.autoPlay = d.autoPlay;
  s.fontHeight = d.fontHeight;
  s.fontColor = d.fontColor;
  // The path is compared and stored at full length; unlike the server and folder it has no byte
  // limit.
  if (d.logoEnable != s.logoEnable || d.logoDefault != s.logoDefault || d.logoBmpPath != s.logoBmpPath) {
    s.logoEnable = d.logoEnable;
    s.logoDefault = d.logoDefault;
    s.logoBmpPath = d.logoBmpPath;
    out.reloadLogo = true;
  }
  return out;
}

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
  // The colour value is stored as item data, which setSelected() searches and selected() returns;
  // the caption is for display only.
  for (const NamedColor& c : kStandardColors) addItem(swatch(c.value), QString::fromUtf8(c.name), c.value);
}

// A colour outside the standard list gets a row of its own, captioned with its hex code, so that
// selected() returns exactly the stored value. Choosing the same colour again finds that row and
// adds no second one.
void ColorBox::setSelected(int windowsColor) {
  int i = findData(windowsColor);
  if (i < 0) {
    const QColor q = ui::from_windows_color(windowsColor);
    addItem(swatch(windowsColor), q.name(QColor::HexRgb).toUpper(), windowsColor);
    i = count() - 1;
  }
  setCurrentIndex(i);
}

// Missing data would read as 0, which is black; the rows added in the constructor prevent this, as
// a combo box makes its first row current.
int ColorBox::selected() const { return currentData().toInt(); }

// Returns the box and hands the label back through the reference; both belong to the page. The
// label's width shrinks as left grows, so its right edge stays at 362: left 12 gives a width of
// 328, left 32 gives 308.
QCheckBox* TfmOptions::checkWithLabel(QWidget* page, const char* checkName, QLabel*& label, const char* labelName,
                                      const QString& text, int left, int top) {
  auto* box = new QCheckBox(page);
  box->setObjectName(checkName);
  box->setGeometry(left, top, 18, 18);
  label = new QLabel(text, page);
  label->setObjectName(labelName);
  label->setGeometry(left + 22, top, 340 - left, 18);
  // A click on the text ticks the box, as users expect.
  label->setProperty("checkBox", QVariant::fromValue(static_cast<QObject*>(box)));
  // The dialog itself is the filter, and eventFilter() finds the box through the property set
  // above.
  label->installEventFilter(this);
  return box;
}

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("fmOptions");
  setWindowTitle("Настройки Orvalinta");
  // No minimise or maximise: without any button hint Qt lets the window manager offer all
  // of them. The close button stays, and closing counts as cancelling.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(494, 237);

  bsSkinPageControl1 = new QTabWidget(this);
  bsSkinPageControl1->setObjectName("bsSkinPageControl1");
  bsSkinPageControl1->setGeometry(6, 6, 392, 225);

  // The page is created without a parent because addTab hands it over to the tab widget, which
  // then owns it and everything placed on it.
  auto page = [this](QWidget*& w, const char* name, const QString& caption) {
    w = new QWidget;
    w->setObjectName(name);
    bsSkinPageControl1->addTab(w, caption);
  };
  page(dsTab2, "dsTab2", "Общие настройки");
  page(bsTab3, "bsTab3", "Запись потока");
  page(bsSkinTabSheet2, "bsSkinTabSheet2", "Звук");
  page(bsSkinTabSheet1, "bsSkinTabSheet1", "Шрифт");
  page(bsTab1, "bsTab1", "Proxy");
  page(bsTab5, "bsTab5", "Лого");
  // Hiding the tab keeps its widgets alive, which matters because fill() and values() use them
  // without a null check.
  bsSkinPageControl1->setTabVisible(bsSkinPageControl1->indexOf(bsTab5), false);

  // General
  CheckAutoPlay = checkWithLabel(dsTab2, "CheckAutoPlay", bsSkinLabel2, "bsSkinLabel2",
                                 "Автовоспроизведение при старте", 12, 16);
  CheckMsg = checkWithLabel(dsTab2, "CheckMsg", bsSkinLabel4, "bsSkinLabel4",
                            "Всплывающее окно с информацией о треке", 12, 44);
  CheckMsgMin = checkWithLabel(dsTab2, "CheckMsgMin", bsSkinLabel5, "bsSkinLabel5",
                               "...только если программа свернута в трей", 32, 70);
  // The clicked signal comes from the user's clicks and from click(), not from setChecked(), so
  // fill() has to set the dependent widgets' state itself.
  connect(CheckMsg, &QCheckBox::clicked, this, &TfmOptions::CheckMsgClick);

  // Recording
  bsSkinLabel3 = new QLabel("Папка для хранения mp3 файлов", bsTab3);
  bsSkinLabel3->setObjectName("bsSkinLabel3");
  bsSkinLabel3->setGeometry(12, 14, 340, 18);
  bsEditPath = new QLineEdit(bsTab3);
  bsEditPath->setObjectName("bsEditPath");
  bsEditPath->setGeometry(12, 36, 322, 24);
  // QLineEdit counts UTF-16 units, not bytes. A Cyrillic letter is one unit but two UTF-8 bytes,
  // so a text that fits here can still be shortened by values().
  bsEditPath->setMaxLength(kRecordFolderBytes);
  bsEditPathButton = new QToolButton(bsTab3);
  bsEditPathButton->setObjectName("bsEditPathButton");
  bsEditPathButton->setText("...");
  bsEditPathButton->setGeometry(338, 36, 28, 24);
  connect(bsEditPathButton, &QToolButton::clicked, this, &TfmOptions::chooseFolder);
  bsSkinButton1 = new QPushButton("Восстановить папку по умолчанию", bsTab3);
  bsSkinButton1->setObjectName("bsSkinButton1");
  bsSkinButton1->setGeometry(12, 72, 250, 26);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TfmOptions::bsSkinButton1Click);

  // Sound
  CheckFloat = checkWithLabel(bsSkinTabSheet2, "CheckFloat", bsSkinLabel8, "bsSkinLabel8",
                              "Включить 32-битную обработку звука", 12, 16);
  bsSkinTextLabel1 = new QLabel(QStringList{"Улучшает качество звука. На некоторых ",
                                            "аппаратых платформах может вызывать ",
                                            "искажение звука. При появлении искажения ",
                                            "звука отключите данную опцию"}
                                    .join('\n'),
                                bsSkinTabSheet2);
  bsSkinTextLabel1->setObjectName("bsSkinTextLabel1");
  bsSkinTextLabel1->setGeometry(12, 46, 350, 76);
  bsSkinTextLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Font
  bsSkinLabel6 = new QLabel("Высота шрифта", bsSkinTabSheet1);
  bsSkinLabel6->setObjectName("bsSkinLabel6");
  bsSkinLabel6->setGeometry(12, 18, 120, 18);
  SpinFontH = new QSpinBox(bsSkinTabSheet1);
  SpinFontH->setObjectName("SpinFontH");
  // The spin box clamps what it is given: a stored height of 20 is shown as 17, and values() then
  // returns 17.
  SpinFontH->setRange(13, 17);
  SpinFontH->setGeometry(136, 14, 64, 24);
  bsSkinLabel7 = new QLabel("Цвет шрифта", bsSkinTabSheet1);
  bsSkinLabel7->setObjectName("bsSkinLabel7");
  bsSkinLabel7->setGeometry(12, 52, 120, 18);
  ColorBox1 = new ColorBox(bsSkinTabSheet1);
  ColorBox1->setObjectName("ColorBox1");
  ColorBox1->setGeometry(136, 48, 190, 24);
  ButtonFont = new QPushButton("Восстановить  по умолчанию", bsSkinTabSheet1);
  ButtonFont->setObjectName("ButtonFont");
  ButtonFont->setGeometry(12, 90, 230, 26);
  connect(ButtonFont, &QPushButton::clicked, this, &TfmOptions::ButtonFontClick);

  // Proxy
  CheckProxy = checkWithLabel(bsTab1, "CheckProxy", bsSkinLabel1, "bsSkinLabel1", "Использовать proxy-сервер", 12, 16);
  connect(CheckProxy, &QCheckBox::clicked, this, &TfmOptions::CheckProxyClick);
  EditProxy = new QLineEdit(bsTab1);
  EditProxy->setObjectName("EditProxy");
  EditProxy->setPlaceholderText("[user:pass@]server:port");
  EditProxy->setMaxLength(kProxyServerBytes);
  EditProxy->setGeometry(12, 46, 318, 24);
  bsSkinPHelp = new QPushButton("?", bsTab1);
  bsSkinPHelp->setObjectName("bsSkinPHelp");
  bsSkinPHelp->setGeometry(336, 46, 30, 24);
  connect(bsSkinPHelp, &QPushButton::clicked, this, &TfmOptions::bsSkinPHelpClick);
  ButtonGetProxy = new QPushButton("Взять настройки из IE", bsTab1);
  ButtonGetProxy->setObjectName("ButtonGetProxy");
  ButtonGetProxy->setGeometry(12, 84, 176, 26);
  connect(ButtonGetProxy, &QPushButton::clicked, this, &TfmOptions::ButtonGetProxyClick);
  bsSkinProxyOV = new QPushButton("Прокси  Orvalinta", bsTab1);
  bsSkinProxyOV->setObjectName("bsSkinProxyOV");
  bsSkinProxyOV->setGeometry(196, 84, 170, 26);
  connect(bsSkinProxyOV, &QPushButton::clicked, this, &TfmOptions::bsSkinProxyOVClick);

  // Logo (the tab is hidden; its values pass through unchanged)
  CheckLogoOn = checkWithLabel(bsTab5, "CheckLogoOn", bsSkinLabel9, "bsSkinLabel9", "Включить фоновый логотип", 12, 16);
  CheckLogoDefault = checkWithLabel(bsTab5, "CheckLogoDefault", bsSkinLabel10, "bsSkinLabel10",
                                    "Логотип по умолчанию", 12, 44);
  connect(CheckLogoDefault, &QCheckBox::clicked, this, &TfmOptions::CheckMsgClick);
  bsSkinFileEdit1 = new QLineEdit(bsTab5);
  bsSkinFileEdit1->setObjectName("bsSkinFileEdit1");
  bsSkinFileEdit1->setGeometry(12, 74, 322, 24);
  bsSkinFileEdit1Button = new QToolButton(bsTab5);
  bsSkinFileEdit1Button->setObjectName("bsSkinFileEdit1Button");
  bsSkinFileEdit1Button->setText("...");
  bsSkinFileEdit1Button->setGeometry(338, 74, 28, 24);
  connect(bsSkinFileEdit1Button, &QToolButton::clicked, this, &TfmOptions::choosePicture);

  // Buttons
  rightPanel = new QWidget(this);
  rightPanel->setObjectName("bsSkinPanel1");
  rightPanel->setProperty("skinPanel", true);
  rightPanel->setGeometry(402, 6, 86, 225);
  rightPanel->setStyleSheet("QPushButton { padding: 3px 4px; }");
  bsSkinOK = new QPushButton("Применить", rightPanel);
  bsSkinOK->setObjectName("bsSkinOK");
  bsSkinOK->setGeometry(3, 30, 80, 26);
  // Pressing Enter in one of the text fields triggers this button.
  bsSkinOK->setDefault(true);
  connect(bsSkinOK, &QPushButton::clicked, this, &TfmOptions::bsSkinOKClick);
  bsSkinButtonCancel = new QPushButton("Отменить", rightPanel);
  bsSkinButtonCancel->setObjectName("bsSkinButtonCancel");
  bsSkinButtonCancel->setGeometry(3, 64, 80, 26);
  connect(bsSkinButtonCancel, &QPushButton::clicked, this, &TfmOptions::bsSkinButtonCancelClick);
}

void TfmOptions::fill(const OptionsValues& v) {
  CheckMsg->setChecked(v.showMsg);
  CheckMsgMin->setChecked(v.showMsgMinOnly);
  // Hiding the dependent box does not clear its tick, so values() still returns the earlier choice
  // and it reappears when CheckMsg is ticked again.
  CheckMsgMin->setVisible(v.showMsg);
  bsSkinLabel5->setVisible(v.showMsg);
  CheckFloat->setChecked(v.floatSound);
  CheckProxy->setChecked(v.proxyUse);
  EditProxy->setText(from8(v.proxyServer));
  EditProxy->setEnabled(v.proxyUse);
  bsEditPath->setText(from8(v.recordFolder));
  CheckAutoPlay->setChecked(v.autoPlay);
  SpinFontH->setValue(v.fontHeight);
  ColorBox1->setSelected(v.fontColor);
  CheckLogoOn->setChecked(v.logoEnable);
  CheckLogoDefault->setChecked(v.logoDefault);
  bsSkinFileEdit1->setText(from8(v.logoBmpPath));
}

// Reads hidden and disabled widgets too, so a proxy address is kept while the proxy is switched
// off. The result can differ from what fill() received where a text was shortened or the font
// height clamped.
OptionsValues TfmOptions::values() const {
  OptionsValues v;
  v.showMsg = CheckMsg->isChecked();
  v.showMsgMinOnly = CheckMsgMin->isChecked();
  v.floatSound = CheckFloat->isChecked();
  v.proxyUse = CheckProxy->isChecked();
  v.proxyServer = to8(EditProxy->text(), kProxyServerBytes);
  v.recordFolder = to8(bsEditPath->text(), kRecordFolderBytes);
  v.autoPlay = CheckAutoPlay->isChecked();
  v.fontHeight = SpinFontH->value();
  v.fontColor = ColorBox1->selected();
  v.logoEnable = CheckLogoOn->isChecked();
  v.logoDefault = CheckLogoDefault->isChecked();
  v.logoBmpPath = to8(bsSkinFileEdit1->text());
  return v;
}

void TfmOptions::CheckProxyClick() { EditProxy->setEnabled(CheckProxy->isChecked()); }

void TfmOptions::CheckMsgClick() {
  CheckMsgMin->setVisible(CheckMsg->isChecked());
  bsSkinLabel5->setVisible(CheckMsg->isChecked());
}

// Changes the text field only; the settings stay as they are until values() is read and applied.
void TfmOptions::bsSkinButton1Click() { bsEditPath->setText(QString::fromStdString(default_record_folder())); }

void TfmOptions::ButtonFontClick() {
  SpinFontH->setValue(kDefaultFontHeight);
  ColorBox1->setSelected(kDefaultFontColor);
}

void TfmOptions::bsSkinPHelpClick() { QMessageBox::information(this, windowTitle(), "user:pass@server:port"); }

// An empty answer leaves the address already typed in place.
void TfmOptions::ButtonGetProxyClick() {
  const std::string proxy = ui::desktop_proxy();
  if (!proxy.empty()) EditProxy->setText(QString::fromStdString(proxy));
}

// Replaces the whole address but does not tick CheckProxy; setText works even while the field is
// disabled.
void TfmOptions::bsSkinProxyOVClick() { EditProxy->setText(QString::fromStdString(maker_proxy_endpoint())); }

// Tag is set first because accept() closes the dialog and emits its signals before returning, so
// code reacting to them already sees the choice.
void TfmOptions::bsSkinOKClick() {
  Tag = 1;
  accept();
}

void TfmOptions::bsSkinButtonCancelClick() {
  Tag = 0;
  reject();
}

void TfmOptions::chooseFolder() {
  QFileDialog dlg(this, "Укажите каталог", bsEditPath->text());
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly);
  dlg.setOption(QFileDialog::DontUseNativeDialog);  // a native dialog ignores the size
  dlg.resize(500, 500);
  // The list is checked for being empty because first() requires at least one entry.
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) bsEditPath->setText(dlg.selectedFiles().first());
}

void TfmOptions::choosePicture() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), bsSkinFileEdit1->text(), "BMP (*.bmp)");
  // A cancelled dialog returns an empty string, and the earlier path then stays.
  if (!file.isEmpty()) bsSkinFileEdit1->setText(file);
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // An object without the property yields a null box, and its event goes on to the base class.
    auto* box = qobject_cast<QCheckBox*>(watched->property("checkBox").value<QObject*>());
    if (box && box->isEnabled() && box->isVisible()) {
      // click() toggles the box and emits clicked, so connected slots such as CheckProxyClick run
      // just as for a click on the box itself; setChecked() would skip them.
      box->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
