#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/shared_memory.h"

// The block through which the player drives the TV viewer, and the one protocol both
// sides speak over it. There is no lock: the player writes the data of a command first
// and tvCommand last; the viewer writes viewerVolume before tvStatus. The viewer takes
// tvCommand (leaving 0) before it acts, the player clears tvStatus by compare-exchange
// against the value it read, so a word written in between stays for the next poll.
namespace tv {

inline constexpr const char* kBlockName = "Orvalinta_TV";
inline constexpr std::size_t kBlockSize = 2048;

// Commands in tvCommand (written by the player).
inline constexpr std::uint32_t TvPlay = 1;
inline constexpr std::uint32_t TvStop = 2;
inline constexpr std::uint32_t TvSetVolume = 4;
inline constexpr std::uint32_t TvQuit = 8;
// Statuses in tvStatus (written by the viewer).
inline constexpr std::uint32_t TvVolumeChanged = 4;
inline constexpr std::uint32_t TvClosed = 8;

struct TvControlBlock {
  std::uint32_t tvCommand;
  std::int32_t mainLeft;
  std::int32_t mainTop;
  std::int32_t mainWidth;
  std::int32_t mainHeight;
  std::uint32_t tvVolume;
  std::uint32_t tvStatus;
  std::uint32_t viewerVolume;
  char tvUrl[256];
  char tvTitle[256];
  std::int32_t tvParam;
  char spare[1500];
};

static_assert(std::endian::native == std::endian::little, "the block's words are little-endian");
static_assert(sizeof(TvControlBlock) == kBlockSize);
static_assert(offsetof(TvControlBlock, tvCommand) == 0);
static_assert(offsetof(TvControlBlock, mainLeft) == 4);
static_assert(offsetof(TvControlBlock, mainTop) == 8);
static_assert(offsetof(TvControlBlock, mainWidth) == 12);
static_assert(offsetof(TvControlBlock, mainHeight) == 16);
static_assert(offsetof(TvControlBlock, tvVolume) == 20);
static_assert(offsetof(TvControlBlock, tvStatus) == 24);
static_assert(offsetof(TvControlBlock, viewerVolume) == 28);
static_assert(offsetof(TvControlBlock, tvUrl) == 32);
static_assert(offsetof(TvControlBlock, tvTitle) == 288);
static_assert(offsetof(TvControlBlock, tvParam) == 544);
static_assert(offsetof(TvControlBlock, spare) == 548);
// The words are shared with another process: their atomics must not hide a lock.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(alignof(TvControlBlock) >= std::atomic_ref<std::uint32_t>::required_alignment);

// One mapping of the block: opened or else created zero-filled, released on close.
class TvBlockMapping {
 public:
  TvBlockMapping() = default;
  ~TvBlockMapping() { close(); }
  TvBlockMapping(const TvBlockMapping&) = delete;
  TvBlockMapping& operator=(const TvBlockMapping&) = delete;
  // False (and block() null) when the block can be neither opened nor created.
  bool open();
  void close();
  TvControlBlock* block() const { return block_; }

 private:
  platform::SharedBlockHandle handle_;
  TvControlBlock* block_ = nullptr;
};

// The name of the lock that the viewer serving the player holds (of the same test tag
// as the block): a viewer started while another one serves stays idle.
std::string viewer_lock_name();
// Whether a viewer serves the block now (it holds that lock); none when it cannot be told
// (no runtime folder for the lock). The probe holds the lock for a moment: a viewer that
// tries it just then takes it at its next poll.
std::optional<bool> viewer_serving();

// Atomic access to the words of a mapped block.
std::uint32_t load_word(const std::uint32_t& word);
void store_word(std::uint32_t& word, std::uint32_t value);
std::uint32_t exchange_word(std::uint32_t& word, std::uint32_t value);
// Sets the word to 0 only while it still holds seen; false when someone wrote in between.
bool clear_word_if(std::uint32_t& word, std::uint32_t seen);

// Bounded copies of the block's texts: at most 255 bytes and a NUL, rest zero.
void write_text(char (&field)[256], const std::string& text);
std::string read_text(const char (&field)[256]);

// The player's slider (0..100) and the block's volume (0..65535).
std::uint32_t volume_from_slider(int position);    // position * 65535 / 100, signed 32-bit
int slider_from_volume(std::uint32_t volume);      // volume * 100 / 65535, unsigned

// What the player hands over with TvPlay.
struct PlayRequest {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::string title;  // 8-bit text
  std::string url;
  std::uint32_t volume = 0;
  std::int32_t param = 0;
};

// The player's side: the viewerRunning flag and every use of the block. A null block
// (opening failed) is skipped everywhere.
class TvPlayerLink {
 public:
  explicit TvPlayerLink(TvControlBlock* block = nullptr) : block_(block) {}
  void set_block(TvControlBlock* block) { block_ = block; }
  TvControlBlock* block() const { return block_; }
  bool viewerRunning() const { return viewerRunning_; }

  // Writes the command when a viewer is known to run.
  void send_command(std::uint32_t command);
  // A channel opened: takes a pending TvClosed, writes the data and TvPlay, sets
  // viewerRunning. True when the caller must start a viewer (none was known to run).
  bool open_channel(const PlayRequest& request);
  // The slider moved while a viewer runs: sent only while tvStatus is 0.
  void slider_changed(int position);
  // The one-second tick: reads and clears tvStatus. A reported volume that differs from
  // the one sent moves the slider through move_slider (before the clear, so the slider's
  // own handler sends nothing back). Returns the status handled, 0 for none.
  std::uint32_t tick(const std::function<void(int)>& move_slider);
  // The viewer's process has ended without TvClosed: no viewer runs, and its command is
  // dropped.
  void viewer_exited();
  // The player closes: TvQuit to a running viewer.
  void player_closing();

 private:
  TvControlBlock* block_;
  bool viewerRunning_ = false;
};

// The actions of the viewer that the poll drives.
class TvViewerActions {
 public:
  virtual ~TvViewerActions() = default;
  virtual void quit() = 0;                                       // stop, then close the window
  virtual void stop() = 0;                                       // stop, close, hide
  virtual void play(const std::string& title, const std::string& url) = 0;
  virtual void set_volume16(std::uint16_t volume) = 0;
  // The output's volume now; false when it cannot be read.
  virtual bool get_volume16(std::uint16_t& volume) = 0;
};

// The viewer's side of one poll, in the order quit, stop, play, volume.
class TvViewerPoll {
 public:
  explicit TvViewerPoll(TvViewerActions& actions) : actions_(actions) {}
  // One poll of the block (null: nothing). Returns false once the viewer has quit; the
  // block is not touched after that.
  bool poll(TvControlBlock* block);
  // The viewer's window closes: report TvClosed.
  static void report_closed(TvControlBlock* block);
  int volumeWatchPause() const { return volumeWatchPause_; }

 private:
  TvViewerActions& actions_;
  int volumeWatchPause_ = 0;
};

}  // namespace tv
