/*
 * Stores the text of a lost selection as the combo box's placeholder, and turns a left-button
 * release inside a label into a click.
 */
#include "editor/editor_controls.h"

#include <QMouseEvent>

namespace editor {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) { setEditable(false); }

QString DropDownList::text() const { return currentIndex() >= 0 ? currentText() : placeholderText(); }

void DropDownList::selectText(const QString& text) {
  int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Must come before the index changes: text() still returns the old item here.
  if (index < 0) setPlaceholderText(this->text());
  setCurrentIndex(index);
}

void DropDownList::setItems(const QStringList& items) {
  clear();
  addItems(items);
  // Forgets text kept from the former items.
  setPlaceholderText(QString());
  setCurrentIndex(-1);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace editor
