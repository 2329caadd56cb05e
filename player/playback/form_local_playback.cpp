// Local files of the MP3 list: adding them with their tags and lengths, the list check,
// playing one after another with the seek bar, and the recorder's download callback.
#include <QFileInfo>
#include <QPainter>
#include <chrono>
#include <thread>

#include "audio/bass.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "player/lists/list_files.h"
#include "player/lists/list_rows.h"
#include "player/lists/local_path.h"
#include "player/lists/mp3_details.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "player/status_line.h"

using lists::Row;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Takes the lists' 8-bit path and opens the whole file (offset 0, length 0). Returns 0 when BASS
// cannot open it, and a stream that the caller must free.
HSTREAM openLocalFile(const std::string& path8) {
  std::string path = local_path::to_file_system(path8);
  return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
}

// The length text of a file, or empty when it cannot be opened.
bool measure(const std::string& path8, std::string& duration) {
  HSTREAM h = openLocalFile(path8);
  if (!h) return false;
  duration = lists::durationText(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE)));
  BASS_StreamFree(h);
  return true;
}

}  // namespace

// Handles each file by itself: one that cannot be read, named in 8 bits or measured is skipped and
// the rest go on. The grid is refreshed and the list saved once, after the loop.
void TForm3::addMp3Files(const QStringList& files) {
  for (const QString& file : files) {
    std::string fsPath = file.toStdString();
    std::string path8 = local_path::from_file_system(fsPath);
    std::string name = QFileInfo(file).fileName().toStdString();
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot, 31);
    if (ext == ".m3u") {
      std::string text;
      if (!platform::read_whole_file(fsPath, text)) continue;
      // Playlist entries are not opened here. The entry's text stands as both title and path, and
      // the length stays empty until the list check or playing the row measures it.
      for (const std::string& entry : lists::parseM3u(text, path8)) mp3Rows.push_back(Row{entry, "", entry, ""});
      continue;
    }
    // A name the lists' 8-bit text cannot hold could not be found again from the list.
    if (!local_path::fits_8bit(fsPath)) continue;
    Mp3Details details;
    loadMp3Details(path8.c_str(), &details);
    std::string title = lists::mp3ListTitle(path8, details.hasTag, details.tagArtist, details.tagTitle);
    std::string duration;
    if (!measure(path8, duration)) continue;
    mp3Rows.push_back(Row{title, duration, path8, ""});
  }
  showListRows(mp3Grid, mp3Rows);
  SaveMP3();
}

// Runs on its own thread over copied paths and leaves mp3Rows alone: every change is posted to the
// window, which looks the row up again by path. Missing files lose their row, readable ones get a
// fresh length, and a file that exists but does not open keeps its row as it was.
void TForm3::Mp3ListCheckThread(std::vector<std::string> paths) {
  // The list loads before the audio starts up, and no file opens before that.
  while (!audioStartupDone && !closingDown) sleepMs(20);
  for (const std::string& path : paths) {
    if (closingDown) return;
    if (!local_path::file_exists(path)) {
      postToWindow([this, path] {
        // The search starts at row 1, so row 0 is never removed, even when it holds the same path.
        // A row deleted in the meantime gives -1.
        int row = lists::findPathRow(mp3Rows, path, 1);
        if (row < 0) return;
        mp3Rows.erase(mp3Rows.begin() + row);
        showListRows(mp3Grid, mp3Rows);
      });
      continue;
    }
    std::string duration;
    if (!measure(path, duration)) continue;
    postToWindow([this, path, duration] {
      int row = lists::findPathRow(mp3Rows, path, 1);
      if (row < 0) return;
      mp3Rows[static_cast<size_t>(row)][1] = duration;
      showListRows(mp3Grid, mp3Rows);
    });
    sleepMs(50);
  }
}

void TForm3::stopLocalFile() {
  // Cleared before the stop: the playlist thread takes a stopped channel for the end of a file,
  // and moves on unless it finds this flag false.
  mp3Playing = false;
  HSTREAM h = mp3Channel;
  BASS_ChannelStop(h);
  BASS_StreamFree(h);
}

// Leaves mp3Playing as it is, unlike stopLocalFile; the playlist thread also ends on closingDown.
void TForm3::stopLocalFileForClose() {
  HSTREAM h = mp3Channel;
  BASS_ChannelStop(h);
  BASS_StreamFree(h);
}

void TForm3::startMp3ListCheck() {
  // Besides having nothing to examine, an empty list would make the unsigned size() - 1 below wrap
  // to a huge index.
  if (mp3Rows.size() < 2) return;
  // The check works on the paths as they are now; its findings go back by path, so rows
  // added or removed meanwhile are never mistaken for the ones it examined. Row 0 (the
  // newest recording) is not examined.
  std::vector<std::string> paths;
  for (size_t i = mp3Rows.size() - 1; i >= 1; --i) paths.push_back(mp3Rows[i][2]);
  std::thread([this, paths = std::move(paths)] { Mp3ListCheckThread(paths); }).detach();
}

// Plays the grid's current row. The Play button on the MP3 page and mp3PlaylistMoveOn come through
// here too, so stopping the previous file or the radio happens in one place.
void TForm3::mp3GridDblClick() {
  MP3TrackBar->setValue(0);
  if (formTabs->currentIndex() == 3) panelRunner->show();
  autoPlayPending = false;
  if (mp3Grid->rowCount() == 0 || mp3Rows.empty()) return;
  int row = mp3Grid->currentRow();
  // Without a current row (-1), or with one past the end, the first row plays.
  if (row < 0 || row >= mp3Count()) row = 0;
  mp3PlayingRow = row;
  mp3ShowSelection_ = true;
  if (mp3Playing) stopLocalFile();
  if (streamChannel != 0) {
    HSTREAM radio = streamChannel;
    BASS_ChannelStop(radio);
    BASS_StreamFree(radio);
    stopRadioForClose();  // and the stream-open thread
    radioPlaying = false;
    if (recordingOn) recording::recorder().saveRecordFile();
    recordingOn = false;
  }
  const Row& entry = mp3Rows[static_cast<size_t>(row)];
  std::string path = entry[2].substr(0, 259);
  setIconText(entry[0].c_str());
  Mp3Details details;
  loadMp3Details(path.c_str(), &details);
  HSTREAM h = openLocalFile(path);
  mp3Channel = h;
  // mp3Playing is still false here, so a playlist thread waiting for this file ends instead of
  // waiting on.
  if (!h) return;
  QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  // The seek bar counts bytes, but a slider holds an int: a length of 3000000000 gives a maximum
  // of 2147483647.
  MP3TrackBar->setMaximum(static_cast<int>(std::min<QWORD>(length, 0x7FFFFFFF)));
  std::string duration = lists::durationText(BASS_ChannelBytes2Seconds(h, length));
  mp3Rows[static_cast<size_t>(row)][1] = duration;
  showListRows(mp3Grid, mp3Rows);
  if (showMsg && (inTray || !showMsgMinOnly)) {
    showTrayBalloon(entry[0].c_str(), duration.c_str(), 0);
  }
  BASS_ChannelPlay(h, FALSE);
  playButton->setDown(true);
  bsSkinButton6->setChecked(false);
  if (details.hasTag && (details.tagArtist[0] || details.tagTitle[0])) {
    SetStatusText("%s - %s", details.tagArtist, details.tagTitle);
  } else {
    SetStatusText("%s", mp3Rows[static_cast<size_t>(mp3PlayingRow)][0].c_str());
  }
  mp3Playing = true;
  mp3PlayingPath.set(path);
  // One thread serves the whole playlist; a double click while it runs only changes the channel
  // and row it watches.
  if (!playlistRunning) {
    playlistRunning = true;
    std::thread([this] { Mp3PlaylistThread(); }).detach();
  }
  mp3Grid->viewport()->update();
}

void TForm3::mp3PlaylistMoveOn() {
  int next = lists::nextPlaylistRow(mp3PlayingRow, mp3Grid->rowCount());
  mp3PlayingRow = next;
  mp3Grid->setCurrentCell(next, 0);
  if (BASS_ChannelIsActive(mp3Channel) != BASS_ACTIVE_PLAYING) mp3GridDblClick();
}

// Watches the channel about once a second, and when a file has ended posts the move to the next
// one, because the grid and the start of a file belong to the window thread.
void TForm3::Mp3PlaylistThread() {
  auto ended = [] { return !mp3Playing || closingDown; };
  auto finish = [this] {
    int row = mp3PlayingRow;
    postToWindow([this, row] { repaintListRow(mp3Grid, row); });
    playlistRunning = false;
  };
  for (;;) {
    if (ended()) return finish();
    while (BASS_ChannelIsActive(mp3Channel) != BASS_ACTIVE_STOPPED) {
      if (mp3GridRows_ <= 0 || mp3GridRows_ < mp3PlayingRow) return finish();
      int row = mp3PlayingRow;
      postToWindow([this, row] { repaintListRow(mp3Grid, row); });
      if (ended()) return finish();
      sleepMs(1000);
    }
    if (ended()) return finish();
    // The seek bar is held, or its seek is still to come, so a stopped channel does not yet count
    // as the end of the file.
    if (mp3TrackBarTag != 0) {
      sleepMs(500);
      continue;
    }
    // A second look after half a second: a channel that plays again by then, after a seek or a new
    // start, is not moved on from.
    sleepMs(500);
    if (BASS_ChannelIsActive(mp3Channel) == BASS_ACTIVE_PLAYING) continue;
    if (ended()) return finish();
    postToWindow([this] { mp3PlaylistMoveOn(); });
    // Wait for the next file to play; a file that does not open ends the playlist.
    while (BASS_ChannelIsActive(mp3Channel) != BASS_ACTIVE_PLAYING) {
      if (ended()) return finish();
      sleepMs(1000);
    }
  }
}

// mp3TrackBarTag goes from 2 (bar held) to 1 (released, seek due) to 0 (seek done, the bar follows
// playback again).
void TForm3::MP3TrackBarMouseDown() { mp3TrackBarTag = 2; }

void TForm3::MP3TrackBarMouseUp() { mp3TrackBarTag = 1; }

void TForm3::MP3TrackBarLastChange() {
  if (mp3TrackBarTag != 1) return;
  BASS_ChannelSetPosition(mp3Channel, static_cast<QWORD>(MP3TrackBar->value()), BASS_POS_BYTE);
  mp3Grid->viewport()->update();
  mp3TrackBarTag = 0;
}

// Besides painting the time, this moves the seek bar and sets Labelmp3, so both advance only when
// the row is drawn.
void TForm3::drawPlayPosition(QPainter* p, const QRect& r, const QColor& bg) {
  if (BASS_ChannelIsActive(mp3Channel) != BASS_ACTIVE_PLAYING) return;
  QWORD pos = BASS_ChannelGetPosition(mp3Channel, BASS_POS_BYTE) & 0xFFFFFFFFu;
  if (mp3TrackBarTag == 0) {
    // Without the blocker, following the playback would send out the slider's change signals as if
    // the user had moved it.
    QSignalBlocker quiet(MP3TrackBar);
    MP3TrackBar->setValue(static_cast<int>(std::min<QWORD>(pos, 0x7FFFFFFF)));
  }
  QString text = QString::fromStdString(lists::durationText(BASS_ChannelBytes2Seconds(mp3Channel, pos)));
  const QFont font = mp3Grid->font();  // at the grids' font height
  QFontMetrics fm(font);
  p->setFont(font);
  // Right-aligned: r.right() is the last pixel inside, hence the + 1. With r covering 0 to 99 and
  // a text 30 wide, the box starts at 70 and ends at 99.
  QRect box(r.right() + 1 - fm.horizontalAdvance(text), r.top() + 2, fm.horizontalAdvance(text), fm.height());
  p->fillRect(box, bg);
  p->setPen(Qt::white);
  p->drawText(box.left(), box.top() + fm.ascent(), text);
  Labelmp3->setText(text);
}
