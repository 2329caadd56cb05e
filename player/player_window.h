#pragma once
#include <QColor>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tv_control_block.h"
#include "platform/window_messages.h"
#include "player/catalogue/catalogue_filter.h"
#include "player/player_globals.h"
#include "player/catalogue/station_grid_drawing.h"
#include "player/settings_files.h"
#include "ui/message_window.h"
#include "ui/string_grid.h"
#include "ui/timer.h"
#include "ui/tray_icon.h"

class StatusStrip;

// The player's main window. It owns the window's state and runs the start-up and the
// ordered shutdown; each area of the player adds its handlers and fields through its
// own members header below and implements them in its own form_<area>.cpp.
class TForm3 : public QWidget {
  Q_OBJECT
 public:
  // The window class name other programs find the player by.
  static constexpr const char* kClassName = "TForm3";
  static constexpr int kClientWidth = 319;
  static constexpr int kClientHeight = 515;
  static constexpr int kMinWidth = 310;
  static constexpr int kMinHeight = 50;
  static constexpr int kColor = 3743744;  // a Windows colour value (0x00BBGGRR)

  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Start-up and shutdown.
  void FormCreate();
  void FormActivate();
  void FormShow();
  // The ordered shutdown; ends the process with exit code 0.
  [[noreturn]] void FormClose();
  // The display has gone under the player: the same shutdown, without a step that needs
  // the display (boxes, the About form, the tray icon, asking the window manager).
  void displayLost();

  // The message map of the messages other processes send: WM_QUERYENDSESSION,
  // WM_ERASEBKGND and WM_WAKE_INSTANCE go to handleCustomMessage, WM_CLOSE closes the
  // window (the ordered shutdown); the result goes back to the sender.
  std::int64_t Dispatch(const platform::WindowMessage& message);
  std::int64_t handleCustomMessage(const platform::WindowMessage& message);

  // Settings.
  void LoadSettings();
  void SaveSettings();
  void SetColors();
  // The settings.ini values as the player holds them now.
  static IniSettings currentSettings();

  // The status line: the window's part of a status change, and the marquee.
  void statusTextChanged();
  void TimerStatusTimer();
  void logboxPaint();

  void LoadCatalogue();

  // Components, named as the other programs and the tests find them.
  QFrame* bsSkinPanel1 = nullptr;
  QPushButton* playButton = nullptr;
  QPushButton* bsSkinButton5 = nullptr;
  QPushButton* bsSkinButton6 = nullptr;
  QPushButton* bsSkinButton3 = nullptr;
  QPushButton* bsSkinButton1 = nullptr;
  QSlider* volTrack = nullptr;
  QTabWidget* formTabs = nullptr;
  ui::StringGrid* radioGrid = nullptr;
  QScrollBar* radioScroll = nullptr;
  QTableWidget* favGrid = nullptr;
  QScrollBar* favScroll = nullptr;
  QTableWidget* historyGrid = nullptr;
  QScrollBar* historyScroll = nullptr;
  QTableWidget* mp3Grid = nullptr;
  QScrollBar* mp3Scroll = nullptr;
  QTableWidget* FenGrid = nullptr;
  QScrollBar* FenScroll = nullptr;
  QFrame* DownPanel = nullptr;
  QLineEdit* searchEdit = nullptr;
  QLineEdit* countryEdit = nullptr;
  QLineEdit* styleEdit = nullptr;
  QLineEdit* bitrateEdit = nullptr;
  QListWidget* FilterBox = nullptr;
  QFrame* panelRunner = nullptr;
  QSlider* MP3TrackBar = nullptr;
  QLabel* Labelmp3 = nullptr;
  QObject* skinForm = nullptr;
  QObject* bsSkinData1 = nullptr;
  QObject* bsSkinData2 = nullptr;
  QObject* bsCompressedStoredSkin1 = nullptr;
  QObject* bsCompressedStoredSkin2 = nullptr;
  ui::TrayIcon* bsTrayIcon1 = nullptr;
  QMenu* bsSkinPopupMenu1 = nullptr;
  QMenu* popupmenu = nullptr;
  // Made at its first use: a file dialog costs some 20 ms to build, at start-up that is.
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* openDialog1();
  ui::TTimer* Timer1Ra = nullptr;
  ui::TTimer* TimerStatus = nullptr;
  ui::TTimer* Timer4Search = nullptr;
  ui::TTimer* Timer10updInfo = nullptr;
  ui::TTimer* DailyTimer = nullptr;
  QObject* HTTP = nullptr;
  QObject* HTTPCheck = nullptr;

  // The strip along the top that shows the status marquee.
  StatusStrip* statusStrip = nullptr;

  // The two state records, read at start-up and written back by SaveSettings.
  ViewState viewState{};
  SessionState sessionState{};
  int recordMode = 0;

  // The pictures of the station grid.
  QPixmap starPicture;
  QPixmap recordPicture;

  // Counts owned by the areas, set here by the constructor.
  int stationCount = 0;
  int historyCount = 0;

  // Areas of the window, each in its own file.
#include "player/catalogue/form_catalogue_members.h"
#include "player/playback/form_playback_members.h"
#include "player/services/form_services_members.h"
#include "player/lists/form_lists_members.h"
#include "player/tv/form_tv_members.h"
#include "player/shell/form_shell_members.h"

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void buildComponents();
  // Runs one start-up step; an error that escapes it is shown and the start-up goes on.
  bool runStep(const char* name, const std::function<void()>& step);

  // What the start-up loaded, so the shutdown never writes back a list it did not read.
  bool favoritesLoaded_ = false;
  bool historyLoaded_ = false;
  bool mp3Loaded_ = false;
  bool settingsLoaded_ = false;

  ui::QtMessageWindow messageWindow_;
  int marqueeOffset_ = 0;
  bool marqueeBusy_ = false;
  // What the strip shows now: a step that would draw the same again, or that nobody can
  // see, paints nothing.
  struct MarqueeShown {
    std::string text;
    int offset = 0, width = -1;
    qreal ratio = 0;  // the screen's pixel density it was drawn at
    bool operator==(const MarqueeShown&) const = default;
  } marqueeShown_;
  // The status text last measured in the marquee's font, and its size: shaping a text
  // costs more than drawing it, and the text changes far less often than the marquee steps.
  std::string marqueeMeasuredText_;
  QString marqueeLine_;
  int marqueeTextWidth_ = 0, marqueeTextHeight_ = 0;
  bool marqueeMeasured_ = false;
  QFont marqueeFont_;  // "tahoma", 8 points: built once, the step runs five times a second
  bool shutdownStarted_ = false;
  bool displayGone_ = false;
  // The window's frame as last seen while the display was there; the settings keep it.
  QRect lastFrame_;
  QRect windowFrame();
  // The window's activation: the first one, and each return from another of the
  // player's own windows (not a return from another program).
  bool activatedOnce_ = false;
  bool focusWentToOwnWindow_ = false;
  class FirstExpose;
  FirstExpose* firstExposeWatch_ = nullptr;
};

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor color_from_windows(int value);

// Work for the main window from any thread, queued in order (also from the window thread,
// so that it runs after what is already queued); nothing once the window is going.
void postToWindow(std::function<void()> work);
