// Playback's part of the main window: audio start-up, the stream start on a thread of its
// own, the prebuffer monitor, titles and syncs, the transport controls and the tick.
#include <malloc.h>

#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <thread>

#include "audio/bass.h"
#include "platform/tv_control_block.h"
#include "platform/codepage.h"
#include "player/player_window.h"
#include "player/status_line.h"
#include "player/playback/stream_titles.h"
#include "support/lang.h"

namespace {

using recording::recorder;

uint64_t tickNow() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString qtText(const std::string& cp1251) { return QString::fromStdString(platform::cp1251_to_utf8(cp1251)); }

// Syncs carry the start's number, so a late sync of a replaced stream does nothing.
void* generationTag(int generation) { return reinterpret_cast<void*>(static_cast<intptr_t>(generation)); }
bool currentGeneration(void* user) {
  return Form3 && static_cast<int>(reinterpret_cast<intptr_t>(user)) == Form3->playGeneration.load();
}

// Percentage of physical memory in use, from the kernel's figures; -1 when unknown.
int memoryLoad() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long long value = 0, total = -1, available = -1;
  std::string unit;
  while (f >> key >> value >> unit) {
    if (key == "MemTotal:") total = value;
    else if (key == "MemAvailable:") available = value;
  }
  if (total <= 0 || available < 0) return -1;
  return static_cast<int>(100 - available * 100 / total);
}

}  // namespace

// ---- start-up ----

void TForm3::connectTransport() {
  if (audioConnected_) return;
  audioConnected_ = true;
  // Button group 1: Play or Stop is down.
  playButton->setCheckable(true);
  bsSkinButton5->setCheckable(true);
  connect(playButton, &QPushButton::clicked, this, [this] { playButtonClick(); });
  connect(bsSkinButton5, &QPushButton::clicked, this, [this] { bsSkinButton5Click(); });
  connect(volTrack, &QSlider::valueChanged, this, [this] { volTrackChange(); });
  radioGrid->OnDblClick = [this](int) { radioGridDblClick(); };
  connect(radioGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { radioGridSelectionChanged(); });
  playbackDrawState = [this](stationgrid::LiveState& s) {
    s.prebufferLevel = prebufferLevel;
    s.currentTitle = recordTitles().currentTitle;
    s.playStartTick = playStartTick;
    s.titleStartTick = titleStartTick;
    s.channelActive = BASS_ChannelIsActive(streamChannel) != BASS_ACTIVE_STOPPED;
  };
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    auto* s = new QShortcut(QKeySequence(key), this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, [this, key] { FormKeyPress(key == Qt::Key_Escape ? 27 : 13); });
  }
}

void TForm3::initAudio() {
  connectTransport();
  // Without a sound device the player runs on without sound; each open then fails with
  // its own error text.
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return;
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
  if (playback::loadAudioPlugins(ProgramFolder) >= 0) BASS_SetDevice(1);
}

void TForm3::applyAudioProxy() {
  BASS_SetConfigPtr(BASS_CONFIG_NET_PROXY, proxyUse && !proxyServer.empty() ? proxyServer.c_str() : nullptr);
}

void TForm3::freeAudio() { BASS_Free(); }

void TForm3::stopRadioForClose() {
  ++playGeneration;
  BASS_ChannelStop(streamChannel);
  BASS_StreamFree(streamChannel);
  endPlayThread();
}

// ---- stream start ----

bool TForm3::tableStation(int index, PlayStation& out) const {
  if (index >= stationCount || !StationTable.contains(index)) return false;
  out.name = StationTable.text(index, StationText::Name);
  out.id = StationTable.text(index, StationText::Id);
  out.url = StationTable.url(index);
  return true;
}

// The previous stream-open thread is superseded by the caller's new number; it is given
// a moment to end and otherwise left to finish and free its late stream on its own.
void TForm3::endPlayThread() {
  auto done = playThreadDone_;
  if (!done) return;
  for (int i = 0; i < 20 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  playThreadDone_.reset();
}

void TForm3::playCurrentStation(TForm3* form) {
  if (closingDown) return;
  // One main window: a null form means the same one, restarted at the end of its stream.
  if (mp3Playing) {
    mp3Playing = false;
    BASS_ChannelStop(mp3Channel);
    BASS_StreamFree(mp3Channel);
  }
  bsSkinButton6->setChecked(false);
  // The end of a stream starts the same station again: what was recorded is written, as
  // Stop writes it, and recording goes on in its mode once the stream is back. Any other
  // start drops it.
  resumeRecording_ = !form && recordingOn;
  if (resumeRecording_) recorder().saveRecordFile();
  recorder().abandonRecording();
  recorder().recordFileOpen = false;
  if (resumeRecording_) postToWindow([this] { bsSkinButton6->setChecked(resumeRecording_); });
  prebufferLevel = 0;
  int generation = ++playGeneration;
  BASS_ChannelStop(streamChannel);
  BASS_StreamFree(streamChannel);
  endPlayThread();
  radioPlaying = false;
  SetStatusText("%s", "");
  playButton->setChecked(true);
  // The window's own handlers set the flag before they call, so this wait ends at once.
  for (int i = 0; i < 50 && !playRequestReady && !closingDown; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int index = currentStationIndex;
  PlayStation station;
  bool found = stationSource ? stationSource(index, station) : tableStation(index, station);
  int volume = volTrack->value();
  auto done = std::make_shared<std::atomic<bool>>(false);
  playThreadDone_ = done;
  radioPlaying = true;
  // Titles start empty for every start; lastTitle survives.
  currentTitle.clear();
  songTitle.clear();
  songArtist.clear();
  publishTitles();
  std::thread([this, generation, index, station, volume, found, done] {
    if (found) playThreadProc(generation, index, station, volume);
    else if (playGeneration == generation) radioPlaying = false;
    *done = true;
  }).detach();
}

void TForm3::playThreadProc(int generation, int index, PlayStation station, int volume) {
  auto superseded = [&] { return closingDown || playGeneration != generation; };
  if (superseded()) return;
  streamOpen = false;
  recordingOn = false;
  playingName.set(station.name.substr(0, 1023));
  uint32_t old = streamChannel.exchange(0);
  BASS_ChannelStop(old);
  BASS_StreamFree(old);
  SetStatusText("%s %s... ", lang_lookup("connecting"), station.name.c_str());
  recorder().recordedBytes = 0;
  BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, "Orvalinta");
  prebufferLevel = 0;
  titleStartTick = 0;
  BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(volume * 100));
  BASS_SetConfig(BASS_CONFIG_BUFFER, 1024);
  DWORD flags = BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE;
  if (floatSound) flags |= BASS_SAMPLE_FLOAT;
  if (diagnosticMode) {
    std::string url = station.url;
    QMetaObject::invokeMethod(
        this, [this, url] { QMessageBox::information(this, "Orvalinta", qtText(url)); }, Qt::BlockingQueuedConnection);
  }
  HSTREAM h = BASS_StreamCreateURL(station.url.c_str(), 0, flags, &::onStreamData, nullptr);
  if (!h && !superseded()) h = BASS_StreamCreateURL(station.url.c_str(), 0, flags, &::onStreamData, nullptr);
  int code = BASS_ErrorGetCode();
  if (superseded()) {
    // A newer start owns the shared state now; this late stream is ours to free.
    BASS_StreamFree(h);
    return;
  }
  bool catalogueRow = index >= specialRowCount;
  if (!h) {
    SetStatusText("%s", lang_lookup(playback::bassErrorText(code).c_str()));
    radioPlaying = false;
    std::string report = ("300|" + playback::bassErrorReport(code)).substr(0, 127);
    if (catalogueRow) PostCheck(station.name, station.id, report);
    recordingOn = false;
    postToWindow([this, index, generation] {
      if (playGeneration != generation) return;
      resumeRecording_ = false;
      bsSkinButton6->setChecked(false);
      radioGrid->showSelection = true;
      radioGrid->repaintRow(index);
      repaintStatusCell(statusRow);
      playButton->setChecked(false);
    });
    return;
  }
  if (catalogueRow) PostCheck(station.name, station.id, "200");
  std::string url = station.url;
  postToWindow([this, url] { set_last_url(sessionState, url); });
  playingRow = -1;
  streamChannel = h;
  if (superseded()) {  // a start that came in just now frees what it finds; make sure
    uint32_t mine = h;
    streamChannel.compare_exchange_strong(mine, 0);
    BASS_StreamFree(h);
    return;
  }
  recorder().resetRecordBuffer();
  postToWindow([this] { Timer1Ra->setEnabled(true); });
  streamOpen = true;
  AddToHistory(index);
  void* tag = generationTag(generation);
  BASS_ChannelSetSync(h, BASS_SYNC_DOWNLOAD | BASS_SYNC_MIXTIME, 0, &TForm3::onDownloadDone, tag);
  repaintPlayingRadio();
  BASS_ChannelPlay(h, FALSE);
  // Titles are read on the window thread only, so calls never overlap.
  postToWindow([this, generation] {
    if (playGeneration == generation) readStreamTitle();
  });
  onDownloadDone(0, h, 0, tag);
  // Every sync the titles and the restart need is attached here, once per start: the
  // monitor's completion may come too late (or, on a stream that starts at once, not at
  // all), and a second attachment would read each title twice.
  BASS_ChannelSetSync(h, BASS_SYNC_META | BASS_SYNC_MIXTIME, 0, &TForm3::onMetaSync, tag);
  BASS_ChannelSetSync(h, BASS_SYNC_OGG_CHANGE | BASS_SYNC_MIXTIME, 0, &TForm3::onMetaSync, tag);
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &TForm3::onStreamEnd, tag);
}

// ---- syncs ----

void TForm3::onDownloadDone(std::uint32_t, std::uint32_t, std::uint32_t, void* user) {
  std::shared_lock gate(formGate());
  if (closingDown || !currentGeneration(user)) return;
  streamOpen = true;
  recording::RecordTitles t = Form3->recordTitles();
  SetStatusText("[%s] %s", t.playingName.c_str(), t.currentTitle.c_str());
  Form3->prebufferLevel = 0;
  Form3->playStartTick = tickNow();
}

void TForm3::onMetaSync(std::uint32_t, std::uint32_t channel, std::uint32_t, void* user) {
  {
    std::shared_lock gate(formGate());
    if (closingDown || !currentGeneration(user)) return;
    // On the download thread this is where the title's bytes begin; the recorder cuts there.
    recorder().markTitleBoundary(BASS_ChannelGetTags(channel, BASS_TAG_META));
  }
  postToWindow([user] {
    if (!closingDown && currentGeneration(user)) Form3->readStreamTitle();
  });
}

void TForm3::onStreamEnd(std::uint32_t, std::uint32_t, std::uint32_t, void* user) {
  {
    std::shared_lock gate(formGate());
    if (closingDown || !currentGeneration(user)) return;
  }
  postToWindow([user] {
    if (closingDown || !currentGeneration(user)) return;
    playRequestReady = true;
    Form3->playCurrentStation(nullptr);
  });
}

// ---- monitor and titles ----

// Prebuffering lasts until the engine starts playback, which it does once its buffer
// holds its pre-buffer share (or, with the position still 0, until the buffer is 95 %
// full with the connection standing); a stall is prebuffering again. Its end is told once
// per start with "Playing: <name>", and once more after each stall: with the title line
// when a title is known by then.
void TForm3::prebufferMonitor() {
  uint32_t h = streamChannel;
  if (closingDown || h == 0) return;
  DWORD active = BASS_ChannelIsActive(h);
  bool stalled = active == BASS_ACTIVE_STALLED;
  if (active != BASS_ACTIVE_PLAYING && !stalled) return;
  int generation = playGeneration;
  if (!stalled && BASS_ChannelGetPosition(h, BASS_POS_BYTE) != 0) {
    endPrebuffering(h, generation);
    return;
  }
  uint64_t fill = bufferFill(h);
  prebufferLevel = fill;
  if (stalled || fill < 95 || BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED) == 0) {
    SetStatusText("%s %d%%  ", lang_lookup("Prebuffering"), static_cast<int>(fill));
    repaintStatusCell(statusRow);
    prebufferShown_ = true;
    return;
  }
  endPrebuffering(h, generation);
}

// The buffer's fill in %; 1 when the engine cannot tell.
uint64_t TForm3::bufferFill(uint32_t h) {
  QWORD held = BASS_StreamGetFilePosition(h, BASS_FILEPOS_BUFFER);
  if (held == QWORD(-1)) return 1;
  QWORD total = BASS_StreamGetFilePosition(h, BASS_FILEPOS_END);
  return total == 0 || total == QWORD(-1) ? 0 : static_cast<uint64_t>(held * 100.0 / total);
}

void TForm3::endPrebuffering(uint32_t h, int generation) {
  bool first = prebufferEndedGeneration_ != generation;
  if (!first && !prebufferShown_) return;
  prebufferEndedGeneration_ = generation;
  prebufferShown_ = false;
  // After a stall only the status line comes back; the tray and balloon keep the title.
  if (first) readStreamTitle();
  // The stream has played long enough to have told its title, if it tells any.
  if (resumeRecording_) resumeRecordingNow();
  const char* tags = BASS_ChannelGetTags(h, BASS_TAG_ICY);
  if (!tags) tags = BASS_ChannelGetTags(h, BASS_TAG_HTTP);
  std::string name = playback::announcedName(tags);
  // Once a title is known, the end of a stall gives it back rather than the name.
  if (!name.empty() && (first || currentTitle.empty()))
    SetStatusText("Playing: %s", name.c_str());
  else if (!first)
    SetStatusText("[%s]%s", playingName.get().c_str(), currentTitle.c_str());
}

recording::RecordTitles TForm3::recordTitles() const {
  std::lock_guard<std::mutex> lock(titlesMutex_);
  recording::RecordTitles t = sharedTitles_;
  t.playingName = playingName.get();
  return t;
}

void TForm3::publishTitles() {
  std::lock_guard<std::mutex> lock(titlesMutex_);
  sharedTitles_.currentTitle = currentTitle;
  sharedTitles_.songArtist = songArtist;
  sharedTitles_.songTitle = songTitle;
}

int TForm3::readStreamTitle() {
  if (closingDown) return 0;
  currentTitle.clear();
  uint32_t h = streamChannel;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(h, &info);
  switch (info.ctype) {
    case BASS_CTYPE_SAMPLE: case BASS_CTYPE_RECORD: case BASS_CTYPE_STREAM: case BASS_CTYPE_STREAM_OGG:
    case BASS_CTYPE_STREAM_MP1: case BASS_CTYPE_STREAM_MP2: case BASS_CTYPE_STREAM_MP3:
    case BASS_CTYPE_STREAM_AIFF: case BASS_CTYPE_STREAM_CA: case BASS_CTYPE_STREAM_WMA:
    case BASS_CTYPE_STREAM_WMA_MP3: case BASS_CTYPE_STREAM_AAC: case BASS_CTYPE_STREAM_WAV:
    case BASS_CTYPE_STREAM_WAV_PCM: case BASS_CTYPE_STREAM_WAV_FLOAT: break;
    default:
      publishTitles();
      return -1;
  }
  std::string name = playingName.get();
  const char* meta = BASS_ChannelGetTags(h, BASS_TAG_META);
  const char* ogg = meta ? nullptr : BASS_ChannelGetTags(h, BASS_TAG_OGG);
  if (meta) {
    currentTitle = playback::titleFromMeta(meta);
    if (!currentTitle.empty()) {
      SetStatusText("[%s] %s", name.c_str(), currentTitle.c_str());
      playback::splitTitle(currentTitle, songArtist, songTitle);
    }
  } else if (ogg) {
    currentTitle = playback::titleFromOgg(ogg);
  }
  publishTitles();
  if (currentTitle != lastTitle) {
    titleStartTick = tickNow();
    bool savedCurrentEnded = recorder().onTitleChange(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CURRENT));
    lastTitle = currentTitle;
    if (savedCurrentEnded) {
      bsSkinButton6->setChecked(false);
      return 0;
    }
  }
  // A recording that goes on after the station came back names its file after the title
  // the stream tells now.
  if (resumeRecording_ && (meta || ogg)) resumeRecordingNow();
  setIconText(currentTitle.c_str());
  if (showMsg && (inTray || !showMsgMinOnly)) showTrayBalloon(currentTitle.c_str(), name.c_str(), 0);
  SetStatusText("[%s]%s", name.c_str(), currentTitle.c_str());
  return 0;
}

void TForm3::resumeRecordingNow() {
  resumeRecording_ = false;
  if (recordingOn) return;
  recorder().recordMode = recordMode;
  recorder().pressRecordButton(true);
}

// ---- transport controls ----

void TForm3::radioGridDblClick() {
  if (closingDown) return;
  autoPlayPending = false;
  if (viewerRunning()) sendTvCommand(tv::TvQuit);
  if (radioGrid->rowCount() == 0) return;
  playRequestReady = false;
  radioGrid->showSelection = false;
  radioGrid->viewport()->update();
  radioPlaying = false;
  currentTitle.clear();
  publishTitles();
  int row = radioGrid->currentRow();
  if (row < 0) row = 0;
  bool isNumber = false;
  int index = QString::fromStdString(radioGrid->cellText(3, row)).toInt(&isNumber);
  if (!isNumber) return;  // not a station row
  currentStationIndex = index;
  if (radioGrid->cell(1, row).empty()) return;
  selectedStation = index;
  statusRow = index;
  recordingOn = false;
  playStartTick = 0;
  playButton->setChecked(true);
  bsSkinButton6->setChecked(false);
  playRequestReady = true;
  dailyCheckAtFirstStart();
  playCurrentStation(this);
}

void TForm3::playButtonClick() {
  if (formTabs->isVisible()) formTabs->setFocus();
  playRequestReady = false;
  playButton->setChecked(true);
  Labelmp3->clear();
  MP3TrackBar->setValue(0);
  if (viewerRunning()) sendTvCommand(tv::TvStop);
  int page = formTabs->currentIndex();
  if (page <= 3 && viewerRunning()) sendTvCommand(tv::TvQuit);
  switch (page) {
    case 0: {
      selectedStation = QString::fromStdString(radioGrid->cellText(3, std::max(radioGrid->currentRow(), 0))).toInt();
      if (autoPlayPending) {
        setRadioGridTopRow(selectedStation);
        radioGrid->showSelection = true;
      }
      playRequestReady = true;
      radioGridDblClick();
      break;
    }
    case 1: favGridDblClick(); break;
    case 2: historyGridDblClick(); break;
    case 3: mp3GridDblClick(); break;
    case 4: FenGridDblClick(); break;
    default: break;
  }
  autoPlayPending = false;
}

void TForm3::bsSkinButton5Click() {
  if (formTabs->isVisible()) formTabs->setFocus();
  if (mp3Playing) {
    mp3Playing = false;
    BASS_ChannelStop(mp3Channel);
    BASS_StreamFree(mp3Channel);
    Labelmp3->clear();
    MP3TrackBar->setValue(0);
    setIconText("Orvalinta");
  }
  ++playGeneration;  // a start under way is superseded
  resumeRecording_ = false;
  if (streamChannel != 0) {
    BASS_ChannelStop(streamChannel);
    BASS_StreamFree(streamChannel);
    setIconText("Orvalinta");
  }
  if (viewerRunning()) sendTvCommand(tv::TvStop);
  endPlayThread();
  playButton->setChecked(false);
  bsSkinButton6->setChecked(false);
  bsSkinButton5->setChecked(false);
  if (recordingOn) recorder().saveRecordFile();
  recordingOn = false;
  recorder().recordFileOpen = false;
  SetStatusText("%s", "");
  radioPlaying = false;
  repaintPlayingCells();
  radioGrid->showSelection = true;
  radioGrid->viewport()->update();
}

bool TForm3::FormKeyPress(int key) {
  if (closingDown) return false;
  if (key == 13) {
    playButtonClick();
    return true;
  }
  if (key == 27) {
    bsSkinButton5Click();
    return true;
  }
  return false;
}

void TForm3::volTrackChange() {
  if (viewerRunning())
    tvVolTrackChange(volTrack->value());  // the viewer has the sound; the radio volume stays
  else
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(volTrack->value() * 100));
}

void TForm3::radioGridSelectionChanged() {
  if (closingDown) return;
  int row = radioGrid->currentRow();
  if (row >= 0) selectedStation = row;
  const QSignalBlocker quiet(radioScroll);  // a position, not a scroll request
  radioScroll->setValue(radioGrid->rowCount() < pageRows ? 0 : std::max(row, 0));
  DrawQualityPics();
}

void TForm3::Timer1RaTimer() {
  if (closingDown) return;
  malloc_trim(0);  // hand freed pages back to the system, as the tick always has
  if (radioPlaying) repaintPlayingCells();
  if (!searchEdit->hasFocus() && searchEdit->text().isEmpty()) {
    filterSuppressed = true;
    searchEdit->setText(qtText(lang_lookup("Search")));
    filterSuppressed = false;
    placeholderCleared = false;
  }
  if (viewerRunning())
    tvTick();
  else
    prebufferMonitor();
  if (++memoryCheckCount > 100) {
    memoryCheckCount = 0;
    int load = memoryLoad();
    if (load >= 96) {
      lowMemory = true;
      if (recordingOn) bsSkinButton6Click();
    } else if (load >= 0) {
      lowMemory = false;
    }
  }
}
