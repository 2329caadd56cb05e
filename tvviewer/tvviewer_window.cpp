#include "tvviewer/tvviewer_window.h"

#include <QAction>
#include <algorithm>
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
constexpr const char* kNoVideoSize = "///////";
constexpr QSize kStartPicture{302, 260};  // a client area of 302 x 281 with the status bar

QString from_cp1251(const std::string& text) { return QString::fromStdString(platform::cp1251_to_utf8(text)); }

// The buffering gauge: 100 pixels wide unless the bar is narrower.
class Gauge : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QSize sizeHint() const override { return {100, QProgressBar::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, QProgressBar::minimumSizeHint().height()}; }
};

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
  // The picture gives the window its width: under a narrow one the bar's texts are cut.
  bar->setSizeConstraint(QLayout::SetNoConstraint);
  bsSkinStatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  bsSkinStatusPanel1 = new QLabel(QString::fromUtf8("Буферизация"), bsSkinStatusBar1);
  bsSkinStatusPanel1->setObjectName("bsSkinStatusPanel1");
  bsSkinGauge1 = new Gauge(bsSkinStatusBar1);
  bsSkinGauge1->setObjectName("bsSkinGauge1");
  bsSkinGauge1->setRange(0, 100);
  bsSkinGauge1->setValue(0);
  bsSkinGauge1->setFormat("%p%");
  // 100 pixels wide; under a narrow picture the gauge and the first text give way, so
  // the picture's size stays readable.
  bsSkinGauge1->setMaximumWidth(100);
  bsSkinGauge1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  bsStatus2 = new QLabel(kNoVideoSize, bsSkinStatusBar1);
  bsStatus2->setObjectName("bsStatus2");
  bsSkinStatusPanel1->setMinimumSize(1, 0);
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
  layout->setSizeConstraint(QLayout::SetNoConstraint);  // the window's size is set, never derived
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
  // A viewer started by hand before the player serves it from the start: the player's
  // double click then finds it and starts no second one.
  if (tvBlock) serving();
  normalLayout();
  FormPos();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TTVform::Timer1Timer);
  Timer1->start();
}

TTVform::~TTVform() {
  if (!closed_ && tvBlock && served_) tv::TvViewerPoll::report_closed(tvBlock);
}

bool TTVform::serving() {
  // One viewer answers the player: a second one would take its commands, report its own
  // volume and close for it. Without a lock to take (no runtime folder) the viewer serves.
  if (!servingLock_.held() && servingLock_.try_acquire() == platform::NamedLock::Result::HeldElsewhere) return false;
  served_ = true;
  return true;
}

void TTVform::Timer1Timer() {
  if (placedUnframed_ && isVisible() && !fullScreenOn()) {
    noteFrame();
    if (!frameMargins_.isNull()) FormPos();
  }
  if (tvBlock && !serving()) return;  // idle until the serving viewer has gone
  if (!poll_.poll(tvBlock)) return;  // quit: the window has closed and the block is gone
  // What is buffered: nothing once the stream has ended (or when the player tells none).
  bsSkinGauge1->setValue(VLASFPlayer1->closed() ? 0 : std::max(VLASFPlayer1->bufferingState(), 0));
  if (fullScreenOn()) videoSizeShown = true;
  int vw = VLASFPlayer1->videoWidth();
  if (!videoSizeShown && vw > 0) {
    int vh = VLASFPlayer1->videoHeight();
    videoSizeShown = true;
    // The text first: a picture of the window's size already still names its size.
    bsStatus2->setText(QString("%1X%2").arg(vw).arg(vh));
    if (VLImageDisplay1->size() == panelFor(shownPicture())) return;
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
  servingLock_.release();  // a viewer started next may serve at once
  close();
}

void TTVform::stop() {
  VLASFPlayer1->suspend();  // the video output lets go of the window before it hides
  hide();
}

void TTVform::play(const std::string& title, const std::string& url) {
  // The stream before goes first: sized by its picture, the window would count as fitted
  // and keep that size for the new one.
  VLASFPlayer1->suspend();
  // Until its picture is known (and for good when it has none) a channel has the
  // window's first size, placed as any channel.
  pictureSize_ = kStartPicture;
  channelShown_ = true;
  N1_1Click();
  videoSizeShown = false;
  // Nothing of the channel before may stay on show: a channel that fails shows none.
  bsSkinGauge1->setValue(0);
  bsStatus2->setText(kNoVideoSize);
  if (isMinimized()) showNormal();  // a new channel is shown, even from the task bar
  show();
  bsSkinStatusBar1->show();
  setWindowTitle(from_cp1251(title));
  VLASFPlayer1->setMediaTitle(platform::cp1251_to_utf8(title));
  VLASFPlayer1->setWindow(newVideoSurface());
  VLASFPlayer1->open(platform::cp1251_to_utf8(url));  // a refused or dead URL leaves the window black
  raise();
  activateWindow();
}

// libmpv draws into a native window of its own inside the display. Each stream gets a new
// one, so an output of the stream before that is still closing never draws on it.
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
  // The client area is the picture's and the status bar's, exactly: the window declares
  // it as its only size.
  Panel1->setFixedSize(pictureSize_);
  bsSkinStatusBar1->show();
  setFixedSize(pictureSize_.width(), pictureSize_.height() + kStatusBarHeight);
}

void TTVform::fullScreenLayout() {
  bsSkinStatusBar1->hide();
  // A window whose maximum is its normal size would stay that size in full screen.
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1)}) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

QSize TTVform::shownPicture() const {
  // The display size: a picture of non-square pixels is shown at its sample aspect.
  QSize display(VLASFPlayer1->displayWidth(), VLASFPlayer1->displayHeight());
  if (display.isEmpty()) display = QSize(VLASFPlayer1->videoWidth(), VLASFPlayer1->videoHeight());
  return display * (viewScale % 8);
}

QSize TTVform::panelFor(QSize picture) {
  noteFrame();
  // A picture larger than the screen's work area is scaled down to it, aspect kept, so
  // the whole window with its caption and status bar stays on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    QSize room(work.width() - frameMargins_.left() - frameMargins_.right(),
               work.height() - frameMargins_.top() - frameMargins_.bottom() - kStatusBarHeight);
    if (!room.isEmpty() && (picture.width() > room.width() || picture.height() > room.height()))
      picture = picture.scaled(room, Qt::KeepAspectRatio);
  }
  // A tiny picture keeps the width at which the caption and the status bar's texts read;
  // the video output centres it on black.
  bsSkinStatusBar1->layout()->invalidate();
  int readable = bsSkinStatusBar1->layout()->sizeHint().width();
  return QSize(std::max(picture.width(), readable), picture.height());
}

void TTVform::FormSize() {
  QSize picture = shownPicture();
  if (picture.isEmpty()) return;
  videoSizeShown = true;
  if (fullScreenOn()) {
    fullScreenLayout();
  } else {
    pictureSize_ = panelFor(picture);
    normalLayout();
  }
  raise();
}

void TTVform::noteFrame() {
  QRect frame = frameGeometry(), client = geometry();
  QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                   frame.bottom() - client.bottom());
  if (!margins.isNull()) frameMargins_ = margins;
}

void TTVform::FormPos() {
  if (!tvBlock) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  PlacementInput in;
  in.screenWidth = screen->geometry().width();
  in.screenHeight = screen->geometry().height();
  QRect work = screen->availableGeometry();
  in.workLeft = work.left();
  in.workTop = work.top();
  in.workWidth = work.width();
  in.workHeight = work.height();
  in.mainLeft = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainLeft)));
  in.mainTop = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainTop)));
  in.mainWidth = static_cast<std::uint32_t>(tv::load_word(reinterpret_cast<std::uint32_t&>(tvBlock->mainWidth)));
  in.viewScale = viewScale;
  if (channelShown_) {
    in.pictureWidth = pictureSize_.width();
    in.pictureHeight = pictureSize_.height();
  }
  // The placement is of the frame. Just back from full screen the window has none yet
  // (the window manager puts it back later): the frame it had before counts, or the
  // client area would land where the frame should be.
  noteFrame();
  QRect client = geometry();
  in.windowWidth = client.width() + frameMargins_.left() + frameMargins_.right();
  in.windowHeight = client.height() + frameMargins_.top() + frameMargins_.bottom();
  auto at = place_viewer_window(in);
  if (!at) return;
  // Not yet framed, the client area goes where the frame should; the next poll, when the
  // frame is known, places the window again.
  placedUnframed_ = frameMargins_.isNull();
  setGeometry(at->left + frameMargins_.left(), at->top + frameMargins_.top(), client.width(), client.height());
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
  // The item has already changed its tick: ticked now means stay on top. Only the window
  // system hears of it: a widget's flag change would recreate the window, and with it the
  // video output and the stream's sound at its own level.
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, N1->isChecked());
  if (QWindow* w = windowHandle()) {
    overrideWindowFlags(flags);
    w->setFlags(flags);
  } else {
    setWindowFlags(flags);
  }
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
    if (served_) tv::TvViewerPoll::report_closed(tvBlock);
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
