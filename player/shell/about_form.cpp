/*
 * Shows a frameless picture window that fades in by raising its opacity on a timer. Showing it
 * sets a low opacity and starts the timer; Timer1Timer then applies nextFadeAlpha until that
 * reports the end. A press on the picture is caught by the event filter and closes the window, as
 * a key does, and closing stops the timer.
 */
#include "player/shell/about_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "ui/skin.h"

TFormA* FormA = nullptr;

namespace {
constexpr int kWidth = 345;
constexpr int kHeight = 161;
}  // namespace

TFormA::TFormA(QWidget* parent) : QDialog(parent) {
  setObjectName("FormA");
  setWindowTitle("about");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, kWidth, kHeight);
  Image1->setPixmap(ui::product_picture(kWidth, kHeight));
  Image1->installEventFilter(this);

  LabVer = new QLabel("Version ", this);
  LabVer->setObjectName("LabVer");
  LabVer->setGeometry(32, 122, 281, 23);
  LabVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont f = LabVer->font();
  f.setItalic(true);
  LabVer->setFont(f);
  LabVer->setStyleSheet("color: silver; background: transparent;");
  // The label lies over the picture; letting the mouse through makes a press on the version text
  // reach Image1 and close the window.
  LabVer->setAttribute(Qt::WA_TransparentForMouseEvents);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(25);
  connect(Timer1, &QTimer::timeout, this, &TFormA::Timer1Timer);

  setAlphaValue(100);
  ui::apply_rounded_shape(this, kWidth, kHeight, 12, 12);
}

void TFormA::setAlphaValue(int alpha) {
  alpha_ = alpha;
  setWindowOpacity(alpha / 255.0);
  // The new opacity would wait for the next paint to be sent to the window system; the
  // repaint sends it now, so each step of the fade reaches the screen.
  if (isVisible()) repaint();
}

int TFormA::nextFadeAlpha(int alpha, bool* goOn) {
  // From 50, 29 steps of 7 lead to 253, and the next step gives 255 and ends the fade: 30 ticks of
  // 25 ms, about 0.75 seconds.
  if (alpha < 248) {
    *goOn = true;
    return alpha + 7;
  }
  *goOn = false;
  return 255;
}

void TFormA::Timer1Timer() {
  bool goOn = false;
  setAlphaValue(nextFadeAlpha(alpha_, &goOn));
  if (!goOn) Timer1->stop();
}

// Runs at each show, so a window shown again fades in from 50 and not from the value it was left
// at.
void TFormA::FormActivate() {
  setAlphaValue(50);
  Timer1->start();
}

void TFormA::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFormA::keyPressEvent(QKeyEvent* event) {
  event->accept();
  close();
}

void TFormA::mousePressEvent(QMouseEvent* event) {
  // Outside the picture: the fade stops where it is.
  event->accept();
  Timer1->stop();
}

void TFormA::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  QDialog::closeEvent(event);
}

bool TFormA::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
    close();
    // The press is consumed, so it does not travel on to mousePressEvent of the form.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
