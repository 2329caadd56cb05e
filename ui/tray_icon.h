#pragma once
#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;
class QTimer;

namespace ui {

// The program's icon in the notification area. A left click is reported as clicked(),
// a right click opens the popup menu. Desktops without a tray host (and the offscreen
// and Xvfb platforms) have no area to show it in: the icon then keeps its state
// without showing anything, so the program runs the same, and hostAvailable() tells the
// window not to hide itself where the user could not get it back. A notification area
// may come later (a panel that starts late) or go (a restarted shell): the icon follows
// it and hostChanged() tells the program.
class TrayIcon : public QSystemTrayIcon {
  Q_OBJECT
 public:
  enum class BalloonKind { None, Info, Warning, Error };

  explicit TrayIcon(const QIcon& icon, QObject* parent = nullptr);
  ~TrayIcon() override;

  // The tip shown over the icon.
  void setHint(const QString& text);
  QString hint() const { return toolTip(); }

  void setPopupMenu(QMenu* menu) { setContextMenu(menu); }
  QMenu* popupMenu() const { return contextMenu(); }

  // Shown as far as the program is concerned; visible only with a tray host.
  void showIcon();
  void hideIcon();
  bool isShown() const { return shown_; }
  static bool hostAvailable();

  // Not over an open menu: then the newest balloon shows when the menu has closed.
  void showBalloon(const QString& title, const QString& text, BalloonKind kind, int msecs = 10000);
  bool balloonWaiting() const { return balloonWaits_; }
  QString lastBalloonTitle() const { return balloonTitle_; }
  QString lastBalloonText() const { return balloonText_; }
  BalloonKind lastBalloonKind() const { return balloonKind_; }
  int balloonCount() const { return balloonCount_; }

  // The same as a left click on the icon.
  void click() { emit clicked(); }

 signals:
  void clicked();
  void hostChanged(bool available);

 private:
  void followHost();
  void showLastBalloon();
  QTimer* hostWatch_ = nullptr;
  QTimer* menuWatch_ = nullptr;
  bool balloonWaits_ = false;
  int balloonMsecs_ = 10000;
  bool hostSeen_ = false;
  bool shown_ = false;
  QString balloonTitle_, balloonText_;
  BalloonKind balloonKind_ = BalloonKind::None;
  int balloonCount_ = 0;
};

// The program's icon, drawn to match the skin.
QIcon program_icon();

}  // namespace ui
