#pragma once
#include <QComboBox>
#include <QLabel>

// The two control kinds of the editing form that plain Qt widgets lack.
namespace editor {

// A drop-down list whose shown text can outlive its selection: selecting a text that
// is not among the items clears the selection but keeps the text shown before.
class DropDownList : public QComboBox {
  Q_OBJECT
 public:
  explicit DropDownList(QWidget* parent = nullptr);
  // The shown text: the selected item, else the text kept from before.
  QString text() const;
  // Selects the item equal to text; when there is none, clears the selection.
  void selectText(const QString& text);
  void setItems(const QStringList& items);
};

// A label that reports a click.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace editor
