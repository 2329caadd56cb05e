// The window by keys: Tab goes round the list, the search field and the filter fields;
// a filter field opens its list with Space, Enter, Down or F4, the list takes Enter
// (the choice) and Escape; the menu key opens a grid's popup at its row.
#include <QTableView>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>

#include "player/player_window.h"

namespace {

bool is_enter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool opens_list(const QKeyEvent* e) {
  const int key = e->key();
  return is_enter(key) || key == Qt::Key_Space || key == Qt::Key_Down || key == Qt::Key_F4;
}

class KeyboardEvents : public QObject {
 public:
  explicit KeyboardEvents(TForm3* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (closingDown) return false;
    const QEvent::Type t = event->type();
    if (t == QEvent::ContextMenu) {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      auto* grid = qobject_cast<QTableView*>(watched);
      if (!grid || menu->reason() != QContextMenuEvent::Keyboard) return false;
      form_->gridMenuKey(grid);
      return true;
    }
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* edit = filterEdit(watched);
    // Enter and Escape are the window's shortcuts (play, stop) everywhere else.
    const bool mine = edit ? opens_list(key)
                           : watched == form_->FilterBox && (is_enter(key->key()) || key->key() == Qt::Key_Escape);
    if (!mine || key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    event->accept();
    if (t == QEvent::ShortcutOverride) return true;
    if (edit) {
      if (edit == form_->countryEdit) form_->countryEditClick();
      else if (edit == form_->styleEdit) form_->styleEditClick();
      else form_->bitrateEditClick();
      opener_ = edit;
      return true;
    }
    QLineEdit* back = opener_;
    if (is_enter(key->key())) form_->FilterBoxListBoxDblClick();
    else form_->FilterBox->hide();
    if (back && back->isVisible()) back->setFocus(Qt::TabFocusReason);
    return true;
  }

 private:
  QLineEdit* filterEdit(QObject* o) const {
    for (QLineEdit* e : {form_->countryEdit, form_->styleEdit, form_->bitrateEdit})
      if (o == e) return e;
    return nullptr;
  }
  TForm3* form_;
  QLineEdit* opener_ = nullptr;  // the field whose list the keys opened
};

}  // namespace

void TForm3::connectKeyboard() {
  // A grid keeps Tab for the window's focus chain instead of stepping through its cells.
  for (QAbstractItemView* g : std::initializer_list<QAbstractItemView*>{radioGrid, favGrid, historyGrid, mp3Grid, FenGrid})
    g->setTabKeyNavigation(false);
  // The focus chain is the order the window builds its parts in: the tabs, the page's
  // list, the search field and the three filter fields.

  auto* events = new KeyboardEvents(this);
  for (QObject* o : std::initializer_list<QObject*>{radioGrid, favGrid, historyGrid, mp3Grid, countryEdit, styleEdit,
                                                     bitrateEdit, FilterBox})
    o->installEventFilter(events);
}

void TForm3::gridMenuKey(QTableView* grid) {
  if (grid->model()->rowCount() == 0 && grid == radioGrid) return;
  int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
  const int top = grid->rowAt(0);
  const int bottom = grid->rowAt(grid->viewport()->height() - 1);
  // A row scrolled out of sight is not where the user looks: the first one shown is.
  if (row < 0 || (top >= 0 && row < top) || (bottom >= 0 && row > bottom)) row = top;
  const int column = grid == radioGrid ? 1 : 0;
  const QRect cell = grid->visualRect(grid->model()->index(std::max(row, 0), column));
  // Where the pointer would be for a right click on the row's text.
  const QPoint inRow(std::min(80, grid->viewport()->width() / 2), row >= 0 ? cell.center().y() : 10);
  keyboardPopupAt_ = grid->viewport()->mapToGlobal(inRow);
  keyboardPopup_ = true;
  if (grid == radioGrid) radioGridRightClickCell(row, column);
  else if (grid == favGrid) favGridRightClickCell(row, column);
  else if (grid == historyGrid) historyGridRightClickCell(row, column);
  else if (grid == mp3Grid) mp3GridRightClickCell(row, column);
  keyboardPopup_ = false;
}

QPoint TForm3::popupAnchor() const { return keyboardPopup_ ? keyboardPopupAt_ : QCursor::pos(); }
