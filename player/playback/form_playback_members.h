// Members of TForm3 for playback: audio start-up, the stream start and its thread, the
// stream monitor and titles, and the transport controls with the one-second tick.
// Included inside the class; implemented in form_playback.cpp.
 public:
  // Audio start-up.
  void initAudio();
  // Hands proxyServer to the audio engine as its network proxy (when proxyUse is set).
  void applyAudioProxy();
  // The one-second tick of Timer1Ra.
  void Timer1RaTimer();
  // Starts the selected station as a double click on its row does.
  void radioGridDblClick();
  // Shutdown: stops the stream-open thread (bounded wait, no message) and frees the stream.
  void stopRadioForClose();
  // Shutdown: frees the audio engine.
  void freeAudio();

  // The station a start plays (8-bit texts).
  struct PlayStation {
    std::string name, id, url;
  };
  // Where a start finds its station when set; else the catalogue's table.
  std::function<bool(int index, PlayStation& out)> stationSource;
  bool tableStation(int index, PlayStation& out) const;

  // Starts the station of currentStationIndex; null form: the one of the last start.
  void playCurrentStation(TForm3* form);
  void playButtonClick();
  void bsSkinButton5Click();
  void volTrackChange();
  void radioGridSelectionChanged();
  // Enter plays, Esc stops; true when the key was used.
  bool FormKeyPress(int key);
  void prebufferMonitor();
  // Reads the current title from the stream's tags; -1 for a channel type without titles.
  // Runs on the window thread only, so calls never overlap.
  int readStreamTitle();

  // Titles, 8-bit; read and written on the window thread.
  std::string currentTitle;
  std::string lastTitle;
  std::string songArtist;
  std::string songTitle;
  // The same for other threads (the recorder names files after them).
  recording::RecordTitles recordTitles() const;

  std::atomic<std::uint64_t> prebufferLevel{0};
  std::atomic<std::uint64_t> playStartTick{0};
  std::atomic<std::uint64_t> titleStartTick{0};
  int memoryCheckCount = 0;
  // Each start takes the next number; a stream-open thread or sync whose number is no
  // longer current has been superseded and leaves the shared state alone.
  std::atomic<int> playGeneration{0};

 private:
  void connectTransport();
  void playThreadProc(int generation, int index, PlayStation station, int volume);
  void endPlayThread();
  void publishTitles();
  void endPrebuffering(std::uint32_t channel, int generation);
  static std::uint64_t bufferFill(std::uint32_t channel);
  // The start whose prebuffering has ended, and whether "Prebuffering" shows since (the
  // monitor's own state, on the window thread).
  int prebufferEndedGeneration_ = -1;
  bool prebufferShown_ = false;
  // The station came back by itself while recording: recording goes on once its stream
  // tells its title (window thread).
  bool resumeRecording_ = false;
  void resumeRecordingNow();
  static void onDownloadDone(std::uint32_t, std::uint32_t, std::uint32_t, void* user);
  static void onMetaSync(std::uint32_t, std::uint32_t, std::uint32_t, void* user);
  static void onStreamEnd(std::uint32_t, std::uint32_t, std::uint32_t, void* user);
  bool audioConnected_ = false;
  std::shared_ptr<std::atomic<bool>> playThreadDone_;
  mutable std::mutex titlesMutex_;
  recording::RecordTitles sharedTitles_;
