#include "updater/updater_window.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "platform/process_start.h"
#include "platform/window_messages.h"
#include "support/lang.h"
#include "support/proxy_settings.h"
#include "ui/qt_app.h"
#include "updater/update_download.h"

namespace {

constexpr int kWidth = 345;
constexpr int kHeight = 161;

// Language strings are converted to UTF-8 for Qt here; NetUpdate puts its looked-up values into
// the query unconverted.
QString tr_lang(const char* key) { return QString::fromStdString(platform::ansi_to_utf8(lang_lookup(key))); }

// The window's picture: the suite's colours with the program's name.
QPixmap splash_picture() {
  QPixmap picture(kWidth, kHeight);
  QPainter p(&picture);
  QLinearGradient g(0, 0, 0, kHeight);
  g.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  g.setColorAt(1, QColor(0x08, 0x12, 0x22));
  p.fillRect(picture.rect(), g);
  p.setPen(QColor(0xd8, 0xe6, 0xf3));
  QFont f("DejaVu Sans");
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 52, kWidth, 40), Qt::AlignCenter, "Orvalinta");
  return picture;
}

}  // namespace

TfmSplash::TfmSplash(bool quiet, const platform::PublicKey& key, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), quiet_(quiet), key_(key) {
  setObjectName("TfmSplash");
  setWindowTitle("Update");
  setFixedSize(kWidth, kHeight);
  setWindowOpacity(alpha_ / 255.0);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, kWidth, kHeight);
  Image1->setPixmap(splash_picture());

  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setGeometry(40, 120, 265, 17);
  Gauge1->setTextVisible(false);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setStyleSheet(
      "QProgressBar { background: #C0DCC0; border: none; } QProgressBar::chunk { background: #A6CAF0; }");
  Gauge1->hide();

  LabVer = new QLabel(QString::fromUtf8("Идет обновление, пожалуйста подождите..."), this);
  LabVer->setObjectName("LabVer");
  LabVer->setGeometry(24, 24, 305, 23);
  LabVer->setAlignment(Qt::AlignCenter);
  LabVer->setAttribute(Qt::WA_TranslucentBackground);
  LabVer->setStyleSheet("color: silver; background: transparent;");
  QFont f("Tahoma");
  f.setPixelSize(13);
  LabVer->setFont(f);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(25);
  connect(Timer1, &QTimer::timeout, this, &TfmSplash::Timer1Timer);

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  FormCreate();
}

bool TfmSplash::quiet_from_arguments(const QStringList& arguments) { return arguments.size() > 1; }

bool TfmSplash::minimised_from_arguments(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i)
    if (arguments[i].compare("/silent", Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TfmSplash::FormCreate() {
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 6, 6);
  setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  lang_load();
  ui::use_interface_language(lang_language());
  Timer1->start();
}

void TfmSplash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TfmSplash::FormShow() { LabVer->setText(QString::fromUtf8(" Идет обновление, пожалуйста подождите... ")); }

// Each 25 ms tick adds 7: from 100, 22 ticks reach 254 and the 23rd sets 255, so the fade takes
// about 0.6 seconds. Steps of 7 would skip 255, and the test at the end needs exactly that value.
void TfmSplash::Timer1Timer() {
  if (alpha_ < 248) {
    alpha_ += 7;
  } else {
    alpha_ = 255;
    // Stopped before NetUpdate runs, because its message boxes spin an event loop in which another
    // tick would start a second update.
    Timer1->stop();
  }
  setWindowOpacity(alpha_ / 255.0);
  if (alpha_ == 255) NetUpdate();
}

// Blocks until the box is dismissed, so the close() that follows in NetUpdate waits for the
// reader. A null captionKey gives an empty title.
void TfmSplash::notice(const char* textKey, const char* captionKey) {
  if (quiet_) return;
  QMessageBox box(QMessageBox::NoIcon, captionKey ? tr_lang(captionKey) : QString(), tr_lang(textKey),
                  QMessageBox::Ok, this);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

// Does not look at quiet_, so a quiet run asks too. Any result but Yes counts as a refusal.
bool TfmSplash::askInstall() {
  QMessageBox box(QMessageBox::Question, tr_lang("Updating program"),
                  QString::fromUtf8("Загружена новая версия Orvalinta. Установить её сейчас?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return box.exec() == QMessageBox::Yes;
}

void TfmSplash::NetUpdate() {
  UpdateQuery query;
  query.proxy = read_proxy_settings(settings_ini_path());
  query.webHost = platform::web_host();
  query.version = lang_lookup("STRVERSION");
  query.affid = lang_lookup("affid");
  query.affsid = lang_lookup("affsid");

  DownloadObserver observer;
  observer.started = [this](long length) {
    // fetch_update calls this only for a length above 0, so the range is not 0 to 0, which Qt
    // shows as a busy bar.
    Gauge1->setRange(0, static_cast<int>(length));
    Gauge1->setValue(0);
    Gauge1->show();
    show();
    // repaint() draws at once; update() would only queue an event that waits until the download
    // returns.
    repaint();
  };
  observer.progress = [this](long received) {
    Gauge1->setValue(static_cast<int>(received));
    repaint();
  };
  std::string file = installer_path();
  switch (fetch_update(query, file, key_, observer)) {
    case UpdateOutcome::NoConnection:
      notice("Can`t open socket", "Update program");
      close();
      return;
    case UpdateOutcome::UpToDate:
      notice("You have latest version of Orvalinta", nullptr);
      close();
      return;
    // Closes without a notice, quiet or not; fetch_update has already deleted the file.
    case UpdateOutcome::Rejected:
      close();
      return;
    case UpdateOutcome::Ready:
      break;
  }
  // On a refusal the installer stays on disk; the next download unlinks it before writing.
  if (!askInstall()) {
    close();
    return;
  }
  CloseMainWindows();
  std::string folder = platform::program_folder();
  // The empty test comes first because back() is undefined on an empty string. A folder "/opt/x"
  // is passed as "/DIR=/opt/x/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  // Not reported when it fails: the players are already closed.
  platform::start_detached(file, {"/DIR=" + folder, "/SILENT"});
  close();
}

// Every player main window gets WM_CLOSE and is waited for: it saves its state and ends.
void TfmSplash::CloseMainWindows() { platform::send_to_windows("TForm3", platform::WM_CLOSE); }
