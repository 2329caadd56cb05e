#pragma once
#include <QList>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/named_lock.h"
#include "platform/tv_control_block.h"
#include "tvviewer/stream_player.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;

// The viewer's one window: the picture of the channel the player hands over through the
// control block, a status bar with the buffering gauge, and a menu of scales, full
// screen, stay-on-top, minimise and close. It polls the block once a second.
class TTVform : public QWidget, private tv::TvViewerActions {
  Q_OBJECT
 public:
  explicit TTVform(QWidget* parent = nullptr);
  ~TTVform() override;

  QMenu* bsMenu;
  QAction *N1_1, *N1_2, *N1_4, *N2, *N1, *full, *Store1, *Exit1;
  QWidget* bsSkinStatusBar1;
  QLabel* bsSkinStatusPanel1;
  QProgressBar* bsSkinGauge1;
  QLabel* bsStatus2;
  QFrame* Panel1;
  QWidget* VLImageDisplay1;
  StreamPlayer* VLASFPlayer1;
  QTimer* Timer1;

  tv::TvControlBlock* tvBlock = nullptr;
  int viewScale = 1;  // 1, 2 or 4; 8 added while full screen is on
  bool videoSizeShown = false;
  bool fullScreenOn() const { return viewScale > 7; }
  // This viewer serves the player through the block; false while another viewer does.
  bool serving();

  void Timer1Timer();
  void VLImageDisplay1DblClick();
  void fullClick();
  void N1_1Click();
  void N1_2Click();
  void N1_4Click();
  void N1Click();
  void Store1Click();
  void Exit1Click();

 signals:
  // The window has closed and released the block: the program ends.
  void formClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::uintptr_t newVideoSurface();
  void FormPos();
  void FormSize();
  // The picture of the stream at the scale (out of full screen), and the panel that shows
  // it: kept inside the screen's work area and no narrower than the status bar's texts.
  QSize shownPicture() const;
  QSize panelFor(QSize picture);
  void noteFrame();
  void MenuSetCheck();
  void setScale(int scale);
  void normalLayout();
  void fullScreenLayout();
  void bsSkinStatusBar1MouseDown();
  void bsBusinessSkinForm1Maximize();
  void bsBusinessSkinForm1Restore();

  // What the poll asks of the window.
  void quit() override;
  void stop() override;
  void play(const std::string& title, const std::string& url) override;
  void set_volume16(std::uint16_t volume) override;
  bool get_volume16(std::uint16_t& volume) override;

  tv::TvBlockMapping tvMapping;
  tv::TvViewerPoll poll_{*this};
  platform::NamedLock servingLock_{tv::viewer_lock_name()};
  bool served_ = false;  // it has served: its close is the player's to hear of
  bool closed_ = false;
  QWidget* videoSurface_ = nullptr;
  QSize pictureSize_{302, 260};  // the panel of the picture at its scale, out of full screen (a client area of 302 x 281 at first)
  bool channelShown_ = false;   // a channel was opened: the window is placed by its picture
  QMargins frameMargins_;       // the window manager's frame, as last seen
  bool placedUnframed_ = false;  // placed before the frame was known
  QList<QWidget*> retiredSurfaces_;
};
