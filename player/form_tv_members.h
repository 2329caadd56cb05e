// Members of TForm3 for the TV page and the shared TV control block. Included inside
// the class; implemented in form_tv.cpp.
 public:
  // Start-up: no viewer known to run.
  void initTvLink();
  // The TV list file into FenGrid (comma-separated, at most 1000 rows).
  void LoadTvList();
  // Opens or creates the shared block and maps it.
  void openTvBlock();
  // Shutdown: TvQuit to a running viewer.
  void tvQuitForClose();
  // Shutdown: unmaps and closes the block.
  void closeTvBlock();
