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
