#include "ui/dialog_frames.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ui {
namespace {

// A title bar holds the window menu, minimise, maximise and close besides the caption.
constexpr int kTitleBarButtons = 4 * 24 + 40;
constexpr const char* kCaptionFitted = "orvaCaptionFitted";

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  std::free(r);
  return a;
}

bool offers_no_buttons(const QWidget* w) {
  if (qobject_cast<const QMessageBox*>(w)) return true;
  const Qt::WindowFlags f = w->windowFlags();
  return (f & Qt::CustomizeWindowHint) && !(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) &&
         !(f & Qt::FramelessWindowHint);
}

// Before the window is mapped: the window manager reads the type once, when it takes it.
void type_without_buttons(QWidget* w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t types[] = {atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), atom(c, "_NET_WM_WINDOW_TYPE_DIALOG")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->winId()), atom(c, "_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 2, types);
  xcb_flush(c);
  // Window managers give a new toolbar no focus by themselves; the dialog asks for it.
  QMetaObject::invokeMethod(w, [w] { w->activateWindow(); }, Qt::QueuedConnection);
}

// The frame the window manager puts around our windows, read from a window it framed.
QMargins frame_margins(const QWidget* w) {
  for (const QWidget* o = w->parentWidget(); o; o = o->parentWidget())
    if (o->isWindow() && o->isVisible()) return o->windowHandle() ? o->windowHandle()->frameMargins() : QMargins();
  const QWidget* active = QApplication::activeWindow();
  if (active && active != w && active->windowHandle()) return active->windowHandle()->frameMargins();
  return {};
}

void keep_on_screen(QWidget* w) {
  const QScreen* screen = QGuiApplication::screenAt(w->geometry().center());
  if (!screen) screen = w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins m = frame_margins(w);
  const QRect frame = w->geometry().marginsAdded(m);
  int x = std::min(frame.x(), area.right() + 1 - frame.width());
  int y = std::min(frame.y(), area.bottom() + 1 - frame.height());
  x = std::max(x, area.x());
  y = std::max(y, area.y());
  if (x != frame.x() || y != frame.y()) w->move(x, y);  // move() places the frame
}

class DialogWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !(qobject_cast<QDialog*>(w))) return false;
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box) fit_caption(*box);
    // The box sizes itself as it shows: the place is found from that size, before the map.
    watched->event(event);
    if (offers_no_buttons(w) && QGuiApplication::platformName() == QLatin1String("xcb")) type_without_buttons(w);
    keep_on_screen(w);
    return true;
  }
};

}  // namespace

void watch_dialogs() {
  static DialogWatch* watch = nullptr;
  if (watch || !QCoreApplication::instance()) return;
  watch = new DialogWatch(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

QString shown_caption(const QString& title) {
  const QString app = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) return app;
  if (app.isEmpty() || title == app) return title;
  return title + QString::fromUtf8(" \u2014 ") + app;
}

int caption_width(const QString& caption) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarButtons;
}

void fit_caption(QMessageBox& box) {
  if (box.property(kCaptionFitted).toBool()) return;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  box.setProperty(kCaptionFitted, true);
  // The box sizes itself from its layout: a spacer as wide as the title bar needs.
  grid->addItem(new QSpacerItem(caption_width(shown_caption(box.windowTitle())), 0, QSizePolicy::Minimum,
                                QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace ui
