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
  void DrawQualityPics();
  void LoadLogo();
  // Station index for a stream URL or a number text, or -1; a hit is kept in lastUrl
  // and lastStationIndex.
  int url2ind(const char* text);
  // Makes the station's row the top row of radioGrid, selects it and shows the selection.
  void showCatalogueStation(int index);
  void Timer4SearchTimer();
  // Repaints column 0 of a radioGrid row when it is visible.
  void repaintStatusCell(int row);
  int radioGridTopRow() const;
  int radioGridRowCount() const;
  void setRadioGridTopRow(int row);
