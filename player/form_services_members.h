// Members of TForm3 for the service requests (station check, update ping), the updater
// start and the daily station list check. Included inside the class; implemented in
// form_services.cpp.
 public:
  // Starts the updater-start thread; silent: the "/silent" form after delayMs.
  void startUpdaterThread(bool silent, int delayMs);
  void Timer10updInfoTimer();
  void DailyTimerTimer();
