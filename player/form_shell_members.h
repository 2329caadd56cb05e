// Members of TForm3 for the window shell: tray icon and menu, layout and compact mode,
// grid scrolling, popups, About and Options. Included inside the class; implemented in
// form_shell.cpp.
 public:
  // Start-up: the grids' scroll handlers.
  void setupGrids();
  void showTrayMenu();
  // Left click on the tray icon (also the wake-up of a second start): to the tray when
  // shown, back when in the tray.
  void bsTrayIcon1Click();
  void minimizeButtonClick();
  // The tray icon's hint (8-bit text); null changes nothing.
  void setIconText(const char* text);
  // Shutdown: closes the About form when it exists.
  void closeAboutForm();
  // Shutdown: hides the tray icon.
  void hideTrayIcon();
