// Members of TForm3 for the window shell: tray icon and menu, layout and compact mode,
// grid scrolling, popups, About and Options. Included inside the class; implemented in
// form_shell.cpp.
 public:
  // Start-up: the tray icon, the shell's event routing and the grids' scroll handlers.
  void setupGrids();

  // Tray icon and tray menu.
  void showTrayMenu();
  void bsSkinPopupMenu1Popup();
  // Left click on the tray icon (also the wake-up of a second start): to the tray when
  // shown, back when in the tray.
  void bsTrayIcon1Click();
  void showRadio();
  void hideRadio();
  void minimizeButtonClick();
  void skinFormMinimizeToTray();
  // The tray icon's hint (8-bit text); null changes nothing.
  void setIconText(const char* text);
  // A balloon over the tray icon (8-bit texts); kind 0 none, 1 info, 2 warning, 3 error.
  void showTrayBalloon(const char* title, const char* text, int kind);
  // Shutdown: closes the About form when it exists.
  void closeAboutForm();
  // Shutdown: hides the tray icon.
  void hideTrayIcon();

  // Window shell.
  void FormMouseDown();
  void logboxMouseDown();
  void bsSkinButton1Click();
  void skinFormMaximize();
  void skinFormRestore();
  void toggleAlwaysOnTop();
  void closeButtonClick();
  void FormResize();
  // The client height of a maximised window on this desktop.
  int maximizedHeight() const;
  // Follows the window's bounds while it is neither maximised nor minimised.
  void keepNormalBounds();
  // The column widths of one grid for its current width.
  void layoutGridColumns(QTableView* grid);

  // Grid scrolling.
  void radioScrollChange();
  void radioScrollLastChange();
  void radioScrollDownButtonClick();
  void radioScrollUpButtonClick();
  void radioScrollMouseDown();
  void radioGridClick();
  void favScrollChange();
  void historyScrollChange();
  void mp3ScrollChange();
  void FenScrollChange();
  void listScrollDownButtonClick(QTableWidget* grid);
  void listScrollUpButtonClick(QTableWidget* grid);
  void listScrollMouseDown(QTableWidget* grid, QScrollBar* bar);
  void listGridSelectionChanged(QTableWidget* grid, QScrollBar* bar);
  void listGridClick(QTableWidget* grid);
  void scrollBack(QTableView* grid);
  void formTabsChange();
  static int gridTopRow(const QTableView* grid);
  static void setGridTopRow(QTableView* grid, int row);

  // Keyboard (form_keyboard.cpp): Tab round the grid, the search field and the filter
  // fields; the menu key on a grid opens its popup at the current row.
  void connectKeyboard();
  void gridMenuKey(QTableView* grid);
  // Where a popup opens: at the pointer, or at the row the menu key was pressed on.
  QPoint popupAnchor() const;
  QPoint keyboardPopupAt_;
  bool keyboardPopup_ = false;

  // Station popup and site links.
  void radioGridRightClickCell(int row, int column);
  void copySongToClipboard();
  void copyRadioToClipboard();
  void Comment_on_site(int stationIndex);
  void openRadioMp3Folder();
  void addRadio();
  void gotoSite(int tag);

  // The lists' background logo.
  void loadGridLogo();

  // About and Options.
  void showAbout();
  void OptionsForm();

  // Where pages and folders go (the desktop's browser and file manager) and how the
  // editor starts; tests replace them.
  std::function<bool(const std::string& url)> shellOpen;
  std::function<bool(const std::string&, const std::vector<std::string>&, const std::string&)> startProgram;
  // The shell's view of the window state.
  int logoMarker = 0;
  int lastRadioScrollPos = 0;
  // The window's last two bounds in the normal state, and those before the last maximise.
  QRect recentBounds_, previousBounds_, preMaximizeBounds_;
