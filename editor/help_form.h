#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The editor's help: how the table, the editing form and the buttons work.
class TFormHelp1 : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHelp1(QWidget* parent = nullptr);
  // Shows the form, not modal, in the middle of the main form.
  void showCentred(QWidget* over);

  QPlainTextEdit* Memo1;
  QPushButton* bsSkinButton1;

 private slots:
  void bsSkinButton1Click();
};
