#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

namespace testkit {

// Answers every message box that comes up (also inside a nested event loop) with the
// chosen button, else OK, else No, recording "caption|text" and the buttons' texts in order.
// Header only: the Qt tests include it, the rest of the test kit needs no Qt.
class BoxAnswerer {
 public:
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  std::vector<std::string> boxes;
  std::vector<std::string> buttons;  // of box i: its Yes, No and OK buttons' texts, "|" between

  BoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      boxes.push_back((box->windowTitle() + "|" + box->text()).toStdString());
      QString shown;
      for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok})
        if (QAbstractButton* b = box->button(which)) shown += (shown.isEmpty() ? "" : "|") + b->text().remove('&');
      buttons.push_back(shown.toStdString());
      QAbstractButton* b = box->button(answer);
      if (!b) b = box->button(QMessageBox::Ok);
      if (!b) b = box->button(QMessageBox::No);
      if (b) b->click();
    });
    timer_.start();
  }
  // The text part of box i.
  std::string text(size_t i) const { return boxes.at(i).substr(boxes.at(i).find('|') + 1); }

 private:
  QTimer timer_;
};

}  // namespace testkit
