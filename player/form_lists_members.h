// Members of TForm3 for favourites, history, the MP3 list with local playback, and
// recording. Included inside the class; implemented in form_lists.cpp.
 public:
  // Start-up: no recording buffer yet.
  void initRecordBuffer();
  void LoadFavorites();
  void LoadHistory();
  void SaveFavorites();
  void SaveHistory();
  void LoadMP3();
  // Shutdown: saves the MP3 list unless mp3Grid has no rows while the list counts some.
  void saveMP3ForClose();
  // Shutdown: stops and frees the local file's channel (mp3Playing is already clear).
  void stopLocalFileForClose();
  // Shutdown: writes the recording buffer to its file.
  void writeRecordingForClose();
  void freeRecordBuffer();
