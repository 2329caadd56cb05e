#pragma once
#include <QObject>
#include <cstdint>
#include <string>

struct mpv_handle;

// The viewer's stream player over libmpv: opens a network stream, shows its video in a
// native window (or nowhere, under the offscreen platform), plays its audio on the
// default output, and reports its state. Every call runs on the window thread; libmpv's
// wake-ups come back to it as queued calls.
class StreamPlayer : public QObject {
  Q_OBJECT
 public:
  // window: the native window for the video, 0 for none.
  explicit StreamPlayer(std::uintptr_t window, QObject* parent = nullptr);
  ~StreamPlayer() override;
  bool ready() const { return mpv_ != nullptr; }

  // Only network streams are opened: a channel's URL never names a local file, a device
  // or one of the player's own inner protocols.
  static bool acceptable_url(const std::string& url);
  // Drops the stream before, then opens url (UTF-8). False when the URL is refused.
  bool open(const std::string& url);
  void stop();
  // The native window for the video of the next stream opened (0: none).
  void setWindow(std::uintptr_t window);
  // Closes the stream and waits (briefly) until its video output has let go of its
  // window, so the window may change under it.
  void suspend();
  bool closed() const { return closed_; }

  // 0 until the video format of the stream opened last is known.
  int videoWidth() const;
  int videoHeight() const;
  // The picture's size as displayed, its sample aspect applied; 0 like the above.
  int displayWidth() const;
  int displayHeight() const;
  // The name the desktop's mixer shows for the stream; plain text, never expanded.
  void setMediaTitle(const std::string& title);
  // The share buffered, 0 to 100; -1 when the player tells none.
  int bufferingState() const;

  // The output's volume in the 16-bit form (0 silent .. 65535 full). Set applies to the
  // audio output's own volume (what the desktop's mixer shows for this program) once
  // that exists, else to the player's volume. Get tells false when no volume can be read;
  // a value that is still the one set here reads back exactly as it was set.
  void setVolume16(std::uint16_t volume);
  bool getVolume16(std::uint16_t& volume);

  mpv_handle* handle() const { return mpv_; }

 signals:
  void streamClosed();
  // A stream's video output has (re)started.
  void videoReconfigured();

 private:
  void drain_events();
  bool get_double(const char* name, double& value) const;
  int size_property(const char* name) const;
  bool apply_volume();

  mpv_handle* mpv_ = nullptr;
  bool videoOff_ = false;
  bool closed_ = true;
  // The playlist entry of the stream opened last, and of the last one that started.
  std::int64_t entry_ = -1, startedEntry_ = -1;
  bool videoKnown_ = false;
  // Volume: what was asked for, on which property it went, and what that read after.
  bool haveWanted_ = false;
  std::uint16_t wanted_ = 0;
  bool onOutput_ = false;
  double ownRaw_ = -1;
};

// The 16-bit volume and the player's percent.
double percent_from_volume16(std::uint16_t volume);
std::uint16_t volume16_from_percent(double percent);
// The two-channel wave value: left in the low half, right in the high half.
inline std::uint32_t wave_value_from16(std::uint16_t volume) { return volume * 65537u; }
inline std::uint16_t left_channel(std::uint32_t wave) { return static_cast<std::uint16_t>(wave & 0xFFFF); }
