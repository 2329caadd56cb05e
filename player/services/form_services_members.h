// Members of TForm3 for the service requests (station check, update ping), the updater
// start and the station list download with its daily check. Included inside the class;
// implemented in form_services.cpp.
 public:
  // Starts the updater-start thread; silent: the "/silent" form after delayMs.
  void startUpdaterThread(bool silent, int delayMs);
  // The tray's "Update": asks, then starts the updater.
  void updateProgramBackground();
  void Timer10updInfoTimer();
  void Timer60CheckTimer();
  // After each start attempt of a catalogue station: result "200" or "300|<error text>".
  // May be called from any thread; the record is kept on the window thread.
  void PostCheck(const std::string& stationName, const std::string& stationId, const std::string& result);

  // Station list download and checks.
  long long GetRemoteSize(const std::string& url);
  void CheckStationsListUpdate();
  void updateStationsList();
  void getStationsCheckList();
  void DailyTimerTimer();
  void UpdateSpecialFile();
  void showStationsList();
  // The first station start of a run runs the daily check at once and enables DailyTimer;
  // later starts do nothing here. Called by the grids' station starts.
  void dailyCheckAtFirstStart();

 private:
  // The area's state, made on first use (declared here, defined in form_services.cpp).
  std::shared_ptr<struct FormServicesState> services_;
  FormServicesState& services();
