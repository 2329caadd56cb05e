/*
 * Builds a frameless, always-on-top window with a picture, a gauge and two labels, cuts it to a
 * rounded shape and centres it on the primary screen. The constructor finishes all but the version
 * text, which is filled in at each show event; the gauge and the initially hidden update label are
 * public for others to drive.
 */
#include "player/splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/codepage.h"
#include "support/lang.h"
#include "ui/skin.h"

QPixmap product_picture() { return ui::product_picture(345, 161); }

TfmSplash::TfmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("fmSplash");
  setWindowTitle("Radio");
  // The window is 11 pixels taller than the 161 that FormCreate leaves visible, and the picture is
  // stretched to this full height.
  setFixedSize(345, 172);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, 345, 172);
  Image1->setScaledContents(true);
  Image1->setPixmap(product_picture());
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setGeometry(40, 128, 265, 12);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setTextVisible(false);
  LabVer = new QLabel("Version ", this);
  LabVer->setObjectName("LabVer");
  LabVer->setGeometry(168, 24, 137, 23);
  // Up against the label's top, away from the title below it.
  LabVer->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QFont italic = LabVer->font();
  italic.setItalic(true);
  LabVer->setFont(italic);
  LabVer->setStyleSheet("color: silver;");
  Label1 = new QLabel(QString::fromUtf8("идёт обновление списка радиостанций ..."), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(59, 106, 246, 16);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setStyleSheet("color: silver;");
  Label1->hide();
  FormCreate();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

void TfmSplash::FormCreate() {
  // A rounded rectangle 345 by 161 with 12 by 12 corner ellipses; the rest is cut off.
  ui::apply_rounded_shape(this, 345, 161, 12, 12);
}

// Looked up on showing, so the label follows the language texts in force then, not those at
// construction.
void TfmSplash::FormShow() { LabVer->setText(QString::fromStdString(platform::cp1251_to_utf8(lang_lookup("STRVERSION_ABOUT")))); }

void TfmSplash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}
