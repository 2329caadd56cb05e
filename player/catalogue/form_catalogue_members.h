// Members of TForm3 for the station catalogue: table and loading, list download and
// checks, filter and search, filter lists, station grid drawing and the grid logo.
// Included inside the class; implemented in form_catalogue.cpp.
 public:
  // Loads the station catalogue, with progress on the splash while one shows.
  void LoadRadios();
  // Frees the station table and the catalogue's other tables (shutdown).
  void freeCatalogue();
  // starPicture and recordPicture (start-up).
  void loadGridPictures();
  // Puts the check-state pictures into column 0 of the visible rows.
  void DrawQualityPics();
  void LoadLogo();
  // Station index for a stream URL or a number text, or -1; a hit is kept in lastUrl
  // and lastStationIndex.
  int url2ind(const char* text);
  // Station index of the first station whose name occurs in the text, or -1.
  int name2ind(const char* text);
  // Makes the station's row the top row of radioGrid, selects it and shows the selection.
  void showCatalogueStation(int index);
  void Timer4SearchTimer();
  // Repaints column 0 of a radioGrid row when it is visible.
  void repaintStatusCell(int row);
  int radioGridTopRow() const;
  int radioGridRowCount() const;
  void setRadioGridTopRow(int row);

  // Filter and search.
  void ResetFilter();
  void filterRadio();
  void filterRadioWithPause();
  void searchEditClick();
  void searchEditKeyDown(int key);

  // The filter lists.
  void countryEditMouseDown();
  void styleEditMouseDown();
  void bitrateEditMouseDown();
  void countryEditClick();
  void styleEditClick();
  void bitrateEditClick();
  void MakecountryEdit();
  void MakestyleEdit();
  void MakebitrateEdit();
  void MakeCntC();
  void MakeCntG();
  void FilterBoxListBoxDblClick();
  void FilterBoxExit();
  void FilterBoxMouseLeave();
  void bsSkinPanel1Click();
  void volTrackMouseDown();

  // Station grid drawing.
  void radioGridDrawCell(QPainter& painter, int column, int row, const QRect& rect, const ui::CellState& state);
  void radioGridGetCellColor(int row, int column, QColor& font);
  // The playing rows once a second, and the record time of the MP3 list's first row.
  void repaintPlayingCells();
  // The whole station grid (after a stream opened); from any thread.
  void repaintPlayingRadio();

  // A catalogue station's name and id (8-bit texts), empty outside the table.
  std::string stationNameOf(int index) const;
  std::string stationIdOf(int index) const;

  // The catalogue in table order: partner row, user rows, then the station list.
  StationRows StationTable;
  bool stationTableLoaded = false;
  int specialRowCount = 0;
  int partnerId = 0;
  // Size of "stations.dat" at the last load, -1 when it could not be opened.
  long long localListSize = -1;
  std::string stationListPath, stationListTmpPath, stationListChkPath;
  // The distinct bit-rate texts, sorted by value; kept for the whole run.
  BitrateTexts BitrateList;
  FilterCounts countryCounts{};
  FilterCounts genreCounts{};
  bool placeholderCleared = false;
  // Set by the playback side: fills in the stream's prebuffer level, title and ticks.
  std::function<void(stationgrid::LiveState&)> playbackDrawState;

 private:
  void connectCatalogue();
  void openFilterList(FilterListKind kind);
  void fillFilterBox(const std::vector<std::string>& items, FilterListKind kind);
  stationgrid::LiveState stationGridLive() const;
  bool catalogueConnected_ = false;
  // Counts the refills of radioGrid: a pass that finds it changed stops and writes nothing.
  unsigned refillGeneration_ = 0;
  // The search pause's first pass, about a second after start-up, has not run yet and no
  // text change has come before it.
  bool startupPassPending_ = true;
  // Set while that pass runs: it leaves the tab the settings restored.
  bool keepTab_ = false;
  void showRadioTab();
  // The URL that no row of the grid showed at that write count (repaintPlayingCells).
  std::string playingRowMissUrl_;
  std::uint64_t playingRowMissWrites_ = 0;
  LoadProgress loadProgress_;
  std::unique_ptr<stationgrid::StationGridPainter> gridPainter_;
  // The edits' and lists' event filter. Not a child of the window: it goes with the
  // window's members, before the child widgets whose destruction still sends events.
  std::unique_ptr<QObject> catalogueEvents_;
  QPixmap checkPictures_[4];
  bool checkPicturesLoaded_ = false;
 public:
