#pragma once
#include <QDialog>

class QLabel;
class QTimer;

// The About window: the product picture with the version text in a borderless,
// rounded window that fades in and closes on a click or a key.
class TFormA : public QDialog {
  Q_OBJECT
 public:
  explicit TFormA(QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* LabVer;
  QTimer* Timer1;

  // The translucency, 0..255, as the fade sees it.
  int alphaValue() const { return alpha_; }
  void setAlphaValue(int alpha);

  // One step of the fade: +7 below 248, then fully opaque and the timer stops.
  void Timer1Timer();
  // The next alpha value of the fade, and whether the fade goes on after it.
  static int nextFadeAlpha(int alpha, bool* goOn);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivate();
  int alpha_ = 100;
};

// The About form while it is shown, else null.
extern TFormA* FormA;
