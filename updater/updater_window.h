#pragma once
#include <QWidget>

class TfmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfmSplash(QWidget* parent = nullptr);
};
