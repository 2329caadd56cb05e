#include "platform/tv_control_block.h"

#include <algorithm>
#include <cstring>

#include "platform/named_lock.h"

namespace tv {

bool TvBlockMapping::open() {
  close();
  handle_ = platform::OpenSharedBlock(kBlockName, kBlockSize);
  block_ = static_cast<TvControlBlock*>(platform::MapSharedBlock(handle_));
  if (!block_) platform::CloseSharedBlock(handle_, nullptr);
  return block_ != nullptr;
}

void TvBlockMapping::close() {
  if (!block_ && !handle_.valid()) return;
  platform::CloseSharedBlock(handle_, block_);
  block_ = nullptr;
}

std::string viewer_lock_name() {
  std::string name = platform::shared_block_name(kBlockName).substr(1);  // no leading "/"
  return name + ".viewer";
}

std::optional<bool> viewer_serving() {
  platform::NamedLock probe(viewer_lock_name());
  switch (probe.try_acquire()) {
    case platform::NamedLock::Result::HeldElsewhere: return true;
    case platform::NamedLock::Result::Acquired: return false;  // released by the probe's end
    default: return std::nullopt;
  }
}

// The block's words are read and written by another process at any time.
std::uint32_t load_word(const std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(word)).load(std::memory_order_acquire);
}

void store_word(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_release);
}

std::uint32_t exchange_word(std::uint32_t& word, std::uint32_t value) {
  return std::atomic_ref<std::uint32_t>(word).exchange(value, std::memory_order_acq_rel);
}

bool clear_word_if(std::uint32_t& word, std::uint32_t seen) {
  return std::atomic_ref<std::uint32_t>(word).compare_exchange_strong(seen, 0, std::memory_order_acq_rel);
}

namespace {

void store_int(std::int32_t& word, std::int32_t value) {
  store_word(reinterpret_cast<std::uint32_t&>(word), static_cast<std::uint32_t>(value));
}

}  // namespace

void write_text(char (&field)[256], const std::string& text) {
  char copy[256] = {};
  std::memcpy(copy, text.data(), std::min<std::size_t>(text.size(), 255));
  std::memcpy(field, copy, sizeof copy);
}

std::string read_text(const char (&field)[256]) {
  char copy[256];
  std::memcpy(copy, field, sizeof copy);
  copy[255] = 0;  // the other side may have left it unterminated
  return copy;
}

std::uint32_t volume_from_slider(int position) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(position) * 65535 / 100);
}

int slider_from_volume(std::uint32_t volume) {
  std::uint32_t position = volume * 100u / 65535u;
  return static_cast<int>(std::min<std::uint32_t>(position, 100));
}

void TvPlayerLink::send_command(std::uint32_t command) {
  if (viewerRunning_ && block_) store_word(block_->tvCommand, command);
}

bool TvPlayerLink::open_channel(const PlayRequest& r) {
  if (block_) {
    // A viewer that closed since the last tick has gone: a new one must be started.
    if (exchange_word(block_->tvStatus, 0) == TvClosed) viewerRunning_ = false;
    store_int(block_->mainLeft, r.left);
    store_int(block_->mainTop, r.top);
    store_int(block_->mainWidth, r.width);
    store_int(block_->mainHeight, r.height);
    write_text(block_->tvTitle, r.title);
    write_text(block_->tvUrl, r.url);
    store_word(block_->tvVolume, r.volume);
    store_int(block_->tvParam, r.param);
    store_word(block_->tvCommand, TvPlay);  // last: it publishes the fields above
  }
  bool start = !viewerRunning_;
  viewerRunning_ = true;
  return start;
}

void TvPlayerLink::slider_changed(int position) {
  if (!viewerRunning_ || !block_ || load_word(block_->tvStatus) != 0) return;
  store_word(block_->tvVolume, volume_from_slider(position));
  store_word(block_->tvCommand, TvSetVolume);
}

std::uint32_t TvPlayerLink::tick(const std::function<void(int)>& move_slider) {
  if (!viewerRunning_ || !block_) return 0;
  std::uint32_t status = load_word(block_->tvStatus);
  if (status == 0) return 0;
  if (status == TvClosed) {
    viewerRunning_ = false;
  } else {
    std::uint32_t reported = load_word(block_->viewerVolume);
    // Moved while tvStatus is still set, so the slider's handler sends nothing back.
    if (reported != load_word(block_->tvVolume) && move_slider) move_slider(slider_from_volume(reported));
  }
  clear_word_if(block_->tvStatus, status);
  return status;
}

void TvPlayerLink::viewer_exited() {
  if (!viewerRunning_) return;
  viewerRunning_ = false;
  if (block_) store_word(block_->tvCommand, 0);
}

void TvPlayerLink::player_closing() {
  if (!viewerRunning_) return;
  send_command(TvQuit);
  viewerRunning_ = false;
}

bool TvViewerPoll::poll(TvControlBlock* block) {
  if (!block) return true;
  // The command is taken before it is acted on: one the player writes during the poll,
  // even one of the same value (a second TvPlay), stays for the next poll. Its data may
  // then be half written when this poll reads it, but the command that follows them is
  // carried out next, so the viewer ends on what the player wrote last.
  std::uint32_t command = exchange_word(block->tvCommand, 0);
  if (command & TvQuit) {
    store_word(block->tvStatus, TvClosed);
    actions_.quit();
    return false;
  }
  bool set_volume = false;
  if (command & TvStop) {
    actions_.stop();
  } else if (command & TvPlay) {
    actions_.play(read_text(block->tvTitle), read_text(block->tvUrl));
    set_volume = true;
  } else if (command & TvSetVolume) {
    set_volume = true;
  }
  if (set_volume) {
    volumeWatchPause_ = 3;
    std::uint32_t volume = load_word(block->tvVolume);
    store_word(block->viewerVolume, volume);
    actions_.set_volume16(static_cast<std::uint16_t>(volume & 0xFFFF));
  } else {
    if (volumeWatchPause_ > 0) --volumeWatchPause_;
    std::uint16_t now = 0;
    // An output whose volume cannot be read reports nothing, rather than a bogus 0.
    if (volumeWatchPause_ == 0 && actions_.get_volume16(now) && now != load_word(block->viewerVolume)) {
      store_word(block->viewerVolume, now);
      store_word(block->tvStatus, TvVolumeChanged);  // after viewerVolume, which it publishes
    }
  }
  return true;
}

void TvViewerPoll::report_closed(TvControlBlock* block) {
  if (block) store_word(block->tvStatus, TvClosed);
}

}  // namespace tv
