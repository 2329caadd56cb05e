// Members of TForm3 for favourites, history, the MP3 list with local playback, and
// recording. Included inside the class; implemented in form_lists.cpp.
 public:
  // Start-up: the recorder's window side and the list grids' events and drawing.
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

  // Favourites and history. Rows are 8-bit cells: name, bitrate or time, index, URL.
  std::vector<std::array<std::string, 4>> favRows;
  std::vector<std::array<std::string, 4>> historyRows;
  int favoriteCount() const { return static_cast<int>(favRows.size()); }
  // Set by a double click on a history row; the next history step then writes nothing.
  bool historyStartMark = false;
  void addToFavorites();
  void removeFromFavorites(int index);
  void clearFavorites();
  void removeFromHistory(int index);
  void clearHistory();
  // The history step of a successful station start; any thread.
  void AddToHistory(int index);
  bool radioInFavorites(int row);
  void favGridDblClick();
  void historyGridDblClick();
  void favGridRightClickCell(int row, int col);
  void historyGridRightClickCell(int row, int col);

  // The MP3 list: title, duration, path (8-bit), an empty fourth cell.
  std::vector<std::array<std::string, 4>> mp3Rows;
  int mp3Count() const { return static_cast<int>(mp3Rows.size()); }
  void SaveMP3();
  // Lists a recording that has just been named, on top; any thread.
  void AddMp3Row(const std::string& path8, const std::string& title8);
  void addMp3();
  // The files chosen in the open dialog (file system paths).
  void addMp3Files(const QStringList& files);
  void removeMp3();
  void removeAllMp3();
  void openMp3Folder();
  void openMp3FolderR();
  void mp3GridDblClick();
  void mp3GridRightClickCell(int row, int col);
  void MP3TrackBarMouseDown();
  void MP3TrackBarMouseUp();
  void MP3TrackBarLastChange();
  std::atomic<int> mp3PlayingRow{0};
  SharedText mp3PlayingPath;
  std::atomic<bool> playlistRunning{false};
  // The audio start-up has run; the list check, started while the list loads, opens no
  // file before it.
  std::atomic<bool> audioStartupDone{false};
  // The seek bar's state: 0 idle, 2 the button is down, 1 released with a seek pending.
  std::atomic<int> mp3TrackBarTag{0};

  // Recording.
  void bsSkinButton6Click();
  void bsSkinButton3Click();
  void changeRecordMode(int mode);
  void changeRecordModeAndRun(int mode);
  void startRecord(int mode);

  // The list grids' drawing, after each cell's own text.
  void favGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void historyGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void mp3GridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void mp3GridGetCellColor(int row, int col, QColor& font);
  // The favourite on this row is the station being recorded.
  bool favoriteRecorded(int row);
  static constexpr int kFavRecordPictureLeft = 23;
  // A recording that is not on disk leaves the list; a reason is told to the user.
  void recordingLost(const std::string& path8, const std::string& reason);

 private:
  void setupListGrids();
  void showListRows(QTableWidget* grid, const std::vector<std::array<std::string, 4>>& rows);
  void repaintListRow(QTableWidget* grid, int row);
  void playListStation(QTableWidget* grid, const std::vector<std::array<std::string, 4>>& rows, bool history);
  void openListPopup();
  void startMp3ListCheck();
  void Mp3ListCheckThread(std::vector<std::string> paths);
  void Mp3PlaylistThread();
  void mp3PlaylistMoveOn();
  void stopLocalFile();
  void drawPlayPosition(QPainter* painter, const QRect& rect, const QColor& background);
  // The catalogue's cell of a station: its row in radioGrid holds the index in column 3.
  std::string catalogueCell(int index, int col);
  std::string stationFormat(int index);

  // Recordings listed from other threads wait here for the window thread; the shutdown,
  // which runs no queued work any more, takes them before it saves the list.
  void takeListedRecordings();
  std::mutex listedRecordingsMutex_;
  std::vector<std::pair<std::string, std::string>> listedRecordings_;

  int favLoadResult_ = 0, historyLoadResult_ = 0, mp3LoadResult_ = 0;
  bool favShowSelection_ = false, historyShowSelection_ = false, mp3ShowSelection_ = false;
  bool favBlinkOn = false;
  std::uint64_t favLastBlinkTick = 0;
  int lastWhiteMp3Row = 0;
  std::atomic<int> mp3GridRows_{1};

 public:
