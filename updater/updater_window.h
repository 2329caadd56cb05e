#pragma once
#include <QWidget>

#include "platform/signature_check.h"

class QLabel;
class QProgressBar;
class QTimer;

// Freshlane's fading picture window. Once fully shown it asks the update service for a
// new version, downloads and checks it, and on the user's yes closes the players and
// starts the installer into the program folder.
class TfmSplash : public QWidget {
  Q_OBJECT
 public:
  // quiet: the run was started with an argument; its notices of a missing update or a
  // failed connection are not shown. key: the publisher's public key.
  TfmSplash(bool quiet, const platform::PublicKey& key, QWidget* parent = nullptr);

  // Any argument makes the run quiet; "/silent" (any case) also minimises the window.
  static bool quiet_from_arguments(const QStringList& arguments);
  static bool minimised_from_arguments(const QStringList& arguments);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void NetUpdate();
  void notice(const char* textKey, const char* captionKey);
  bool askInstall();
  void CloseMainWindows();

  bool quiet_;
  platform::PublicKey key_;
  int alpha_ = 100;
  QLabel* Image1;
  QProgressBar* Gauge1;
  QLabel* LabVer;
  QTimer* Timer1;
};
