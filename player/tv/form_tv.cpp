// The TV page's part of the main window: the channel list, and the player's side of the
// control block that drives the viewer.
#include <QTableWidgetItem>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/process_start.h"
#include "player/player_window.h"
#include "player/status_line.h"
#include "player/tv/tv_list.h"

namespace {

constexpr int kTvColumns = 4;
constexpr int kColumnWidth = 280;
constexpr int kRawText = Qt::UserRole;  // the cell's 8-bit text, as the file has it

}  // namespace

void TForm3::initTvLink() {
  tvLink = tv::TvPlayerLink(nullptr);
  selectedChannelName.clear();
  selectedChannelUrl.clear();
  selectedChannelNumber.clear();
  FenGrid->setColumnCount(kTvColumns);
  for (int c = 0; c < kTvColumns; ++c) {
    FenGrid->setColumnWidth(c, kColumnWidth);
    FenGrid->setColumnHidden(c, c != 0);  // the URL and the number are not shown
  }
  connect(FenGrid, &QTableWidget::cellClicked, this, &TForm3::FenGridClickCell);
  connect(FenGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    FenGridClickCell(row, column);
    FenGridDblClick();
  });
}

void TForm3::LoadTvList() {
  auto rows = tvlist::load_tv_list(tvListPath);
  FenGrid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < 3; ++c) {
      std::string raw = rows[r].field(c);
      auto* item = new QTableWidgetItem(QString::fromStdString(platform::cp1251_to_utf8(raw)));
      item->setData(kRawText, QByteArray::fromStdString(raw));
      FenGrid->setItem(r, c, item);
    }
  }
}

void TForm3::openTvBlock() {
  tvBlock = tvMapping.open() ? tvMapping.block() : nullptr;
  tvLink.set_block(tvBlock);
}

void TForm3::FenGridClickCell(int row, int) {
  auto cell = [&](int column) {
    QTableWidgetItem* item = FenGrid->item(row, column);
    return item ? item->data(kRawText).toByteArray().toStdString() : std::string();
  };
  selectedChannelName = cell(0);
  selectedChannelUrl = cell(1);
  selectedChannelNumber = cell(2);
}

void TForm3::FenGridDblClick() {
  if (inTray) bsTrayIcon1Click();
  // Make room on the screen for the viewer.
  if (windowMaximized && !compactMode) bsSkinButton1Click();
  std::string url = tvlist::decode_channel_url(selectedChannelUrl);
  bsSkinButton5Click();  // Stop: ends the radio, a local file and a recording; TvStop to a viewer
  SetStatusText("%s", selectedChannelName.c_str());

  tv::PlayRequest request;
  QRect frame = frameGeometry();
  request.left = frame.left();
  request.top = frame.top();
  request.width = frame.width();
  request.height = frame.height();
  request.title = selectedChannelName;
  request.url = url;
  request.volume = tv::volume_from_slider(volTrack->value());
  request.param = tvlist::channel_number(selectedChannelNumber);
  if (tvLink.open_channel(request)) {
    reapViewers();
    // A viewer that serves the block already (one started by hand) plays the channel: a
    // second one would only stand beside it, empty.
    servedByOther_ = tv::viewer_serving() == true;
    if (!servedByOther_) {
      // A failed start is not reported: the viewer is then taken to run until the player ends.
      viewerPid_ = platform::start_child(platform::join_path(platform::program_folder(), "Fenvika"), {});
      if (viewerPid_ > 0) viewerPids_.push_back(viewerPid_);
    }
  }
  if (!Timer1Ra->Enabled()) Timer1Ra->setEnabled(true);
}

void TForm3::tvTick() {
  tvLink.tick([this](int position) { volTrack->setValue(position); });
  reapViewers();
  bool childEnded = viewerPid_ > 0 && std::find(viewerPids_.begin(), viewerPids_.end(), viewerPid_) == viewerPids_.end();
  if (childEnded) viewerPid_ = -1;
  if (!tvLink.viewerRunning() || !(childEnded || servedByOther_)) return;
  // Only the end of the viewer that serves the block counts: the child that ended may
  // have stood idle beside one started by hand, which goes on playing. A serving viewer
  // that ended without a word (killed, crashed) is gone as if it had closed, or nothing
  // would ever start another one.
  servedByOther_ = tv::viewer_serving() == true;
  if (!servedByOther_) tvLink.viewer_exited();
}

void TForm3::reapViewers() {
  // The viewers are our children: collect the ones that ended, never wait for one.
  std::erase_if(viewerPids_, [](int pid) { return platform::wait_child(pid, 0); });
}

void TForm3::tvQuitForClose() { tvLink.player_closing(); }

void TForm3::closeTvBlock() {
  tvLink.set_block(nullptr);
  tvMapping.close();
  tvBlock = nullptr;
}
