#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace ui {

// The program's icon in the notification area. A left click is reported as clicked(),
// a right click opens the popup menu. Desktops without a tray host (and the offscreen
// and Xvfb platforms) have no area to show it in: the wrapper then keeps its state
// without showing anything, so the program runs the same, and hostAvailable() tells the
// window not to hide itself where the user could not get it back.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  enum class BalloonKind { None, Info, Warning, Error };

  explicit TrayIcon(const QIcon& icon, QObject* parent = nullptr);
  ~TrayIcon() override;

  void setHint(const QString& text);
  QString hint() const { return hint_; }

  void setPopupMenu(QMenu* menu);
  QMenu* popupMenu() const { return menu_; }

  void show();
  void hide();
  bool isShown() const { return shown_; }
  static bool hostAvailable();

  void showBalloon(const QString& title, const QString& text, BalloonKind kind, int msecs = 10000);
  QString lastBalloonTitle() const { return balloonTitle_; }
  QString lastBalloonText() const { return balloonText_; }
  BalloonKind lastBalloonKind() const { return balloonKind_; }
  int balloonCount() const { return balloonCount_; }

  // The same as a left click on the icon.
  void click() { emit clicked(); }

 signals:
  void clicked();

 private:
  QSystemTrayIcon* icon_;
  QMenu* menu_ = nullptr;
  QString hint_;
  bool shown_ = false;
  QString balloonTitle_, balloonText_;
  BalloonKind balloonKind_ = BalloonKind::None;
  int balloonCount_ = 0;
};

// The program's icon, drawn to match the skin.
QIcon program_icon();

}  // namespace ui
