#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

// The start-up splash: the product picture with the version text and a progress gauge
// for the catalogue load and the station list download.
class TfmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfmSplash(QWidget* parent = nullptr);

  void FormCreate();
  void FormShow();

  QLabel* Image1 = nullptr;
  QProgressBar* Gauge1 = nullptr;
  QLabel* LabVer = nullptr;
  QLabel* Label1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The product picture (345 by 161 pixels).
QPixmap product_picture();
