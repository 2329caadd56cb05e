#include "tvviewer/tvviewer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/codepage.h"
#include "tvviewer/wave_volume.h"
#include "tvviewer/window_placement.h"

namespace {

constexpr int kStatusBarHeight = 21;
constexpr int kPanelWidth = 302, kPanelHeight = 281 - kStatusBarHeight;  // a client area of 302 x 281

QString from_cp1251(const std::string& text) { return QString::fromStdString(platform::cp1251_to_utf8(text)); }

void paint_black(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::black);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

TTVform::TTVform(QWidget* parent) : QWidget(parent) {
  setObjectName("TTVform");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFocusPolicy(Qt::StrongFocus);

  bsMenu = new QMenu(this);
  bsMenu->setObjectName("bsMenu");
  auto item = [this](const char* name, const QString& text, bool checked, void (TTVform::*slot)()) {
    QAction* a = bsMenu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  N1_1 = item("N1_1", "1:1", true, &TTVform::N1_1Click);
  N1_2 = item("N1_2", "1:2", false, &TTVform::N1_2Click);
  N1_4 = item("N1_4", "1:4", false, &TTVform::N1_4Click);
  N2 = bsMenu->addSeparator();
  N2->setObjectName("N2");
  N1 = item("N1", QString::fromUtf8("Окно поверх других"), true, &TTVform::N1Click);
  full = item("full", QString::fromUtf8("На весь экран"), false, &TTVform::fullClick);
  Store1 = item("Store1", QString::fromUtf8("Свернуть"), false, &TTVform::Store1Click);
  Store1->setCheckable(false);
  Exit1 = item("Exit1", QString::fromUtf8("Закрыть"), false, &TTVform::Exit1Click);
  Exit1->setCheckable(false);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  paint_black(Panel1);
  VLImageDisplay1 = new QWidget(Panel1);
  VLImageDisplay1->setObjectName("VLImageDisplay1");
  paint_black(VLImageDisplay1);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(VLImageDisplay1);
  auto* displayLayout = new QVBoxLayout(VLImageDisplay1);
  displayLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : {static_cast<QWidget*>(Panel1), VLImageDisplay1}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& at) { bsMenu->popup(w->mapToGlobal(at)); });
    w->installEventFilter(this);
  }

  bsSkinStatusBar1 = new QWidget(this);
  bsSkinStatusBar1->setObjectName("bsSkinStatusBar1");
  bsSkinStatusBar1->setFixedHeight(kStatusBarHeight);
  auto* bar = new QHBoxLayout(bsSkinStatusBar1);
  bar->setContentsMargins(4, 0, 4, 0);
  bsSkinStatusPanel1 = new QLabel(QString::fromUtf8("Буферизация"), bsSkinStatusBar1);
  bsSkinStatusPanel1->setObjectName("bsSkinStatusPanel1");
  bsSkinGauge1 = new QProgressBar(bsSkinStatusBar1);
  bsSkinGauge1->setObjectName("bsSkinGauge1");
  bsSkinGauge1->setRange(0, 100);
  bsSkinGauge1->setValue(0);
  bsSkinGauge1->setFormat("%p%");
  bsSkinGauge1->setFixedWidth(100);
  bsStatus2 = new QLabel("///////", bsSkinStatusBar1);
  bsStatus2->setObjectName("bsStatus2");
  bar->addWidget(bsSkinStatusPanel1);
  bar->addWidget(bsSkinGauge1);
  bar->addStretch(1);
  bar->addWidget(bsStatus2);
  for (QWidget* w : {bsSkinStatusBar1, static_cast<QWidget*>(bsSkinStatusPanel1),
                     static_cast<QWidget*>(bsSkinGauge1), static_cast<QWidget*>(bsStatus2)})
    w->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1, 1);
  layout->addWidget(bsSkinStatusBar1);

  // FormCreate. Texts of the block are Windows-1251 (from_cp1251).
  viewScale = 1;
  videoSizeShown = false;
  VLASFPlayer1 = new StreamPlayer(newVideoSurface(), this);
  VLASFPlayer1->setObjectName("VLASFPlayer1");
  // The new stream's video output is up, so no output draws on a retired surface any more.
  connect(VLASFPlayer1, &StreamPlayer::videoReconfigured, this, [this] {
    qDeleteAll(retiredSurfaces_);
    retiredSurfaces_.clear();
  });
  if (tvMapping.open()) tvBlock = tvMapping.block();
  Panel1->setFixedSize(kPanelWidth, kPanelHeight);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FormPos();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TTVform::Timer1Timer);
  Timer1->start();
}

TTVform::~TTVform() {
  if (!closed_ && tvBlock) tv::TvViewerPoll::report_closed(tvBlock);
}

void TTVform::Timer1Timer() {
  if (!poll_.poll(tvBlock)) return;  // quit: the window has closed and the block is gone
  if (!VLASFPlayer1->closed()) {
    int buffered = VLASFPlayer1->bufferingState();
    if (buffered >= 0) bsSkinGauge1->setValue(buffered);
  }
  if (fullScreenOn()) videoSizeShown = true;
  int vw = VLASFPlayer1->videoWidth();
  if (!videoSizeShown && vw > 0) {
    int vh = VLASFPlayer1->videoHeight();
    videoSizeShown = true;
    if (VLImageDisplay1->size() == QSize(vw * viewScale, vh * viewScale)) return;
    bsStatus2->setText(QString("%1X%2").arg(vw).arg(vh));
    FormSize();
    FormPos();
  }
}

void TTVform::quit() {
  VLASFPlayer1->suspend();
  Timer1->stop();
  // The poll has written TvClosed: a second one from the close could reach the player
  // after its tick took the first, and be taken for a later viewer's.
  tvMapping.close();
  tvBlock = nullptr;
  close();
}

void TTVform::stop() {
  VLASFPlayer1->suspend();  // the video output lets go of the window before it hides
  hide();
}

void TTVform::play(const std::string& title, const std::string& url) {
  videoSizeShown = false;
  N1_1Click();
  VLASFPlayer1->suspend();
  if (isMinimized()) showNormal();  // a new channel is shown, even from the task bar
  show();
  bsSkinStatusBar1->show();
  setWindowTitle(from_cp1251(title));
  VLASFPlayer1->setWindow(newVideoSurface());
  VLASFPlayer1->open(platform::cp1251_to_utf8(url));  // a refused or dead URL leaves the window black
  raise();
  activateWindow();
}

// libmpv draws into a native window of its own inside the display. Each stream gets a new
// one: a window-flag change makes the system recreate the form's window, which takes the
// native windows inside it along without the toolkit noticing.
std::uintptr_t TTVform::newVideoSurface() {
  if (videoSurface_) {
    videoSurface_->hide();
    retiredSurfaces_.push_back(videoSurface_);
  }
  videoSurface_ = new QWidget(VLImageDisplay1);
  videoSurface_->setObjectName("videoSurface");
  paint_black(videoSurface_);
  videoSurface_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  videoSurface_->setAttribute(Qt::WA_NativeWindow);
  VLImageDisplay1->layout()->addWidget(videoSurface_);
  for (QWidget* w : {videoSurface_}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& at) { bsMenu->popup(w->mapToGlobal(at)); });
    w->installEventFilter(this);
  }
  return static_cast<std::uintptr_t>(videoSurface_->winId());
}

void TTVform::set_volume16(std::uint16_t volume) { SetWaveVolume16(*VLASFPlayer1, volume); }

bool TTVform::get_volume16(std::uint16_t& volume) { return GetWaveVolume16(*VLASFPlayer1, volume); }

void TTVform::normalLayout() {
  // Back from full screen before any video size is known: the picture's first size.
  if (Panel1->maximumWidth() == QWIDGETSIZE_MAX && VLASFPlayer1->videoWidth() == 0)
    Panel1->setFixedSize(kPanelWidth, kPanelHeight);
  bsSkinStatusBar1->show();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TTVform::fullScreenLayout() {
  bsSkinStatusBar1->hide();
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  Panel1->setMinimumSize(0, 0);
  Panel1->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TTVform::FormSize() {
  int vw = VLASFPlayer1->videoWidth(), vh = VLASFPlayer1->videoHeight();
  if (vw == 0 || vh == 0) return;
  videoSizeShown = true;
  if (fullScreenOn()) {
    fullScreenLayout();
  } else {
    Panel1->setFixedSize(vw * viewScale, vh * viewScale);
    normalLayout();
    adjustSize();
  }
  raise();
}

void TTVform::FormPos() {
  if (!tvBlock) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  PlacementInput in;
  in.screenWidth = screen->geometry().width();
  in.screenHeight = screen->geometry().height();
  in.mainLeft = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainLeft)));
  in.mainTop = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainTop)));
  in.mainWidth = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainWidth)));
  in.viewScale = viewScale;
  in.videoWidth = VLASFPlayer1->videoWidth();
  in.videoHeight = VLASFPlayer1->videoHeight();
  QRect frame = frameGeometry();
  in.windowWidth = frame.width();
  in.windowHeight = frame.height();
  if (auto at = place_viewer_window(in)) move(at->left, at->top);
}

void TTVform::MenuSetCheck() {
  N1_1->setChecked(viewScale == 1);
  N1_2->setChecked(viewScale == 2);
  N1_4->setChecked(viewScale == 4);
  full->setChecked(fullScreenOn());
}

void TTVform::setScale(int scale) {
  viewScale = scale;
  MenuSetCheck();
  if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) showNormal();
  normalLayout();
  FormSize();
  FormPos();
}

void TTVform::N1_1Click() { setScale(1); }
void TTVform::N1_2Click() { setScale(2); }
void TTVform::N1_4Click() { setScale(4); }

void TTVform::fullClick() {
  if (fullScreenOn()) {  // the item is a toggle: a second click leaves full screen
    VLImageDisplay1DblClick();
    return;
  }
  viewScale += 8;
  MenuSetCheck();
  fullScreenLayout();
  showFullScreen();
  FormSize();
  FormPos();
}

void TTVform::VLImageDisplay1DblClick() {
  if (fullScreenOn()) {
    setScale(viewScale % 8);
  } else {
    fullClick();
  }
}

void TTVform::N1Click() {
  // The item has already changed its tick: ticked now means stay on top. The style change
  // hides and shows the window, which the video output must not be drawing into then: a
  // playing stream is closed over it and opened again.
  bool wasVisible = isVisible();
  bool playing = !VLASFPlayer1->closed();
  if (playing) VLASFPlayer1->suspend();
  setWindowFlag(Qt::WindowStaysOnTopHint, N1->isChecked());
  if (wasVisible) show();
  if (playing) VLASFPlayer1->resume(newVideoSurface());
}

void TTVform::Store1Click() { showMinimized(); }

void TTVform::Exit1Click() { close(); }

void TTVform::bsSkinStatusBar1MouseDown() {
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void TTVform::bsBusinessSkinForm1Maximize() {
  viewScale += 8;
  MenuSetCheck();
  fullScreenLayout();
  FormSize();
}

void TTVform::bsBusinessSkinForm1Restore() {
  viewScale %= 8;
  MenuSetCheck();
  normalLayout();
  FormSize();
  FormPos();
}

void TTVform::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // The window manager may maximise or restore the window on its own.
  bool big = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
  if (big && !fullScreenOn())
    bsBusinessSkinForm1Maximize();
  else if (!big && fullScreenOn() && !(windowState() & Qt::WindowMinimized))
    bsBusinessSkinForm1Restore();
}

void TTVform::closeEvent(QCloseEvent* event) {
  // FormClose
  if (tvBlock) {
    Timer1->stop();
    tv::TvViewerPoll::report_closed(tvBlock);
    tvMapping.close();
    tvBlock = nullptr;
  }
  VLASFPlayer1->suspend();
  closed_ = true;
  event->accept();
  emit formClosed();
}

void TTVform::keyPressEvent(QKeyEvent* event) {
  // FormKeyDown
  if (event->key() == Qt::Key_Escape) {
    VLImageDisplay1DblClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TTVform::mouseDoubleClickEvent(QMouseEvent*) { VLImageDisplay1DblClick(); }

bool TTVform::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == Panel1 || watched == VLImageDisplay1 || watched == videoSurface_)) {
    VLImageDisplay1DblClick();
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
      (watched == bsSkinStatusBar1 || static_cast<QWidget*>(watched)->parentWidget() == bsSkinStatusBar1)) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) {
      bsSkinStatusBar1MouseDown();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
