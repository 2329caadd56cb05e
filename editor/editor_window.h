#pragma once
#include <QWidget>

class TfmUserBase : public QWidget {
  Q_OBJECT
 public:
  explicit TfmUserBase(QWidget* parent = nullptr);
};
