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

  // The row last clicked: its name, encoded URL and number.
  void FenGridClickCell(int row, int column);
  // Opens the selected channel in the viewer (also the Play button on the TV tab).
  void FenGridDblClick();
  // While a viewer runs, the transport serves it: the slider, Stop and Play, the tick.
  bool viewerRunning() const { return tvLink.viewerRunning(); }
  void sendTvCommand(std::uint32_t command) { tvLink.send_command(command); }
  void tvVolTrackChange(int position) { tvLink.slider_changed(position); }
  // The TV step of the one-second tick, while viewerRunning().
  void tvTick();

  std::string selectedChannelName, selectedChannelUrl, selectedChannelNumber;  // 8-bit text
  tv::TvBlockMapping tvMapping;
  tv::TvControlBlock* tvBlock = nullptr;
  tv::TvPlayerLink tvLink;

 private:
  void reapViewers();
  std::vector<int> viewerPids_;
  int viewerPid_ = -1;  // the viewer started last, while it runs
  bool servedByOther_ = false;  // a viewer not started by us serves the block
