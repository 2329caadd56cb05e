#include "ui/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ui {

TrayIcon::TrayIcon(const QIcon& icon, QObject* parent) : QSystemTrayIcon(icon, parent) {
  connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit clicked();
  });
  // Qt looks for the notification area only when the icon is shown; the desktop tells no
  // one when one appears, so it is looked for once a second (a cached value on X11).
  hostWatch_ = new QTimer(this);
  hostWatch_->setInterval(1000);
  connect(hostWatch_, &QTimer::timeout, this, &TrayIcon::followHost);
  // Menus open and close without telling the icon (the window's own menus too).
  menuWatch_ = new QTimer(this);
  menuWatch_->setInterval(200);
  connect(menuWatch_, &QTimer::timeout, this, [this] {
    if (QApplication::activePopupWidget()) return;
    menuWatch_->stop();
    if (balloonWaits_ && shown_ && hostAvailable()) showLastBalloon();
    balloonWaits_ = false;
  });
}

TrayIcon::~TrayIcon() { QSystemTrayIcon::hide(); }

void TrayIcon::setHint(const QString& text) { setToolTip(text); }

void TrayIcon::showIcon() {
  shown_ = true;
  // Read afresh because hostSeen_ goes stale while the watch is stopped; followHost() then reacts
  // only to a change from this value.
  hostSeen_ = hostAvailable();
  if (hostSeen_) QSystemTrayIcon::show();
  hostWatch_->start();
}

void TrayIcon::hideIcon() {
  shown_ = false;
  hostWatch_->stop();
  QSystemTrayIcon::hide();
}

void TrayIcon::followHost() {
  const bool available = hostAvailable();
  if (available == hostSeen_) return;
  hostSeen_ = available;
  // Shown again from scratch: Qt embeds an icon only when it is shown.
  QSystemTrayIcon::hide();
  if (available && shown_) QSystemTrayIcon::show();
  emit hostChanged(available);
}

bool TrayIcon::hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::showBalloon(const QString& title, const QString& text, BalloonKind kind, int msecs) {
  balloonTitle_ = title;
  balloonText_ = text;
  balloonKind_ = kind;
  ++balloonCount_;
  if (!shown_ || !hostAvailable()) return;
  balloonMsecs_ = msecs;
  if (QApplication::activePopupWidget()) {
    // A balloon would cover the open menu's last items: the newest one waits for it.
    balloonWaits_ = true;
    menuWatch_->start();
    return;
  }
  showLastBalloon();
}

void TrayIcon::showLastBalloon() {
  balloonWaits_ = false;
  QSystemTrayIcon::MessageIcon mi = QSystemTrayIcon::NoIcon;
  switch (balloonKind_) {
    case BalloonKind::None: mi = QSystemTrayIcon::NoIcon; break;
    case BalloonKind::Info: mi = QSystemTrayIcon::Information; break;
    case BalloonKind::Warning: mi = QSystemTrayIcon::Warning; break;
    case BalloonKind::Error: mi = QSystemTrayIcon::Critical; break;
  }
  showMessage(balloonTitle_, balloonText_, mi, balloonMsecs_);
}

QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(size * 0.4, size * 0.35, size * 0.6);
    g.setColorAt(0, QColor(0x9f, 0xd2, 0xff));
    g.setColorAt(0.5, QColor(0x3f, 0x86, 0xc8));
    g.setColorAt(1, QColor(0x1a, 0x3c, 0x5e));
    p.setBrush(g);
    // The outline grows with the size: 1.5 pixels wide at 16, 4.5 at 64.
    p.setPen(QPen(QColor(0x10, 0x13, 0x17), size / 16.0 + 0.5));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setPen(QPen(QColor(0xe8, 0xf1, 0xfa), size / 10.0));
    p.setBrush(Qt::NoBrush);
    const double c = size / 2.0;
    // Qt takes arc angles in sixteenths of a degree from three o'clock, so this runs from -60 to
    // +60 degrees and bulges right; the larger arc below covers -50 to +50.
    p.drawArc(QRectF(c - size * 0.18, c - size * 0.18, size * 0.36, size * 0.36), -60 * 16, 120 * 16);
    p.drawArc(QRectF(c - size * 0.32, c - size * 0.32, size * 0.64, size * 0.64), -50 * 16, 100 * 16);
    p.setBrush(QColor(0xe8, 0xf1, 0xfa));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(c - size * 0.1, c), size * 0.08, size * 0.08);
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace ui
