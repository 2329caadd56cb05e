#pragma once
#include <QWidget>

class TTVform : public QWidget {
  Q_OBJECT
 public:
  explicit TTVform(QWidget* parent = nullptr);
};
