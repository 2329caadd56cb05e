#include "tvviewer/stream_player.h"

#include <mpv/client.h>

#include <QGuiApplication>
#include <QThread>

#include "platform/debug_output.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* kStreamSchemes[] = {"http", "https", "mms", "mmsh", "mmst", "rtsp", "rtsps", "rtmp",
                                          "rtmps", "rtp", "udp", "srt"};

void set_option(mpv_handle* mpv, const char* name, const char* value) { mpv_set_option_string(mpv, name, value); }

}  // namespace

double percent_from_volume16(std::uint16_t volume) { return volume * 100.0 / 65535.0; }

std::uint16_t volume16_from_percent(double percent) {
  double v = std::lround(std::clamp(percent, 0.0, 100.0) * 65535.0 / 100.0);
  return static_cast<std::uint16_t>(v);
}

StreamPlayer::StreamPlayer(std::uintptr_t window, QObject* parent) : QObject(parent) {
  mpv_ = mpv_create();
  if (!mpv_) return;
  // A channel's URL is outside input: no helper programs, no scripts, no config files.
  set_option(mpv_, "config", "no");
  set_option(mpv_, "load-scripts", "no");
  set_option(mpv_, "ytdl", "no");
  set_option(mpv_, "osc", "no");
  set_option(mpv_, "input-default-bindings", "no");
  set_option(mpv_, "input-vo-keyboard", "no");
  set_option(mpv_, "input-cursor", "no");  // clicks and keys belong to the window
  set_option(mpv_, "terminal", "no");
  set_option(mpv_, "idle", "yes");
  set_option(mpv_, "keep-open", "no");
  set_option(mpv_, "network-timeout", "45");
  set_option(mpv_, "cache", "yes");
  set_option(mpv_, "audio-device", "auto");
  // The desktop's mixer names the sound by this.
  set_option(mpv_, "audio-client-name", "Fenvika");
  QString platform = QGuiApplication::platformName();
  videoOff_ = platform == "offscreen" || platform == "minimal";
  // X11 drawing embeds on every display. The GPU output is better where there is a GPU,
  // but on a software-rendered display its probe can crash or hang inside the process.
  set_option(mpv_, "vo", videoOff_ ? "null" : "x11");
  setWindow(window);
  // The outputs can be named: libmpv's names (the tests use the audio output "null").
  if (const char* vo = std::getenv("ORVALINTA_TV_VIDEO_OUTPUT"); vo && *vo) set_option(mpv_, "vo", vo);
  if (const char* ao = std::getenv("ORVALINTA_TV_AUDIO_OUTPUT"); ao && *ao) set_option(mpv_, "ao", ao);
  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  mpv_request_log_messages(mpv_, std::getenv("ORVALINTA_TV_DEBUG") ? "v" : "no");
  mpv_set_wakeup_callback(
      mpv_,
      [](void* self) {
        QMetaObject::invokeMethod(static_cast<StreamPlayer*>(self), &StreamPlayer::drain_events,
                                  Qt::QueuedConnection);
      },
      this);
}

StreamPlayer::~StreamPlayer() {
  if (mpv_) {
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
  }
}

bool StreamPlayer::acceptable_url(const std::string& url) {
  auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = url.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kStreamSchemes), std::end(kStreamSchemes), scheme) != std::end(kStreamSchemes);
}

void StreamPlayer::setWindow(std::uintptr_t window) {
  if (!mpv_ || videoOff_ || !window) return;
  std::int64_t wid = static_cast<std::int64_t>(window);
  mpv_set_option(mpv_, "wid", MPV_FORMAT_INT64, &wid);
}

void StreamPlayer::suspend() {
  stop();
  if (!mpv_ || videoOff_) return;
  // The output closes on the player's own thread.
  for (int i = 0; i < 200; ++i) {
    char* vo = mpv_get_property_string(mpv_, "current-vo");
    if (!vo) return;
    mpv_free(vo);
    QThread::msleep(5);
  }
}

bool StreamPlayer::open(const std::string& url) {
  stop();
  if (!mpv_ || !acceptable_url(url)) return false;
  const char* cmd[] = {"loadfile", url.c_str(), "replace", nullptr};
  mpv_node result{};
  if (mpv_command_ret(mpv_, cmd, &result) < 0) return false;
  entry_ = -1;
  if (result.format == MPV_FORMAT_NODE_MAP)
    for (int i = 0; i < result.u.list->num; ++i)
      if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
          result.u.list->values[i].format == MPV_FORMAT_INT64)
        entry_ = result.u.list->values[i].u.int64;
  mpv_free_node_contents(&result);
  closed_ = false;
  return true;
}

void StreamPlayer::stop() {
  if (mpv_) {
    const char* cmd[] = {"stop", nullptr};
    mpv_command(mpv_, cmd);
  }
  closed_ = true;
  entry_ = -1;
  videoKnown_ = false;
}

int StreamPlayer::size_property(const char* name) const {
  std::int64_t v = 0;
  if (!videoKnown_ || mpv_get_property(mpv_, name, MPV_FORMAT_INT64, &v) < 0) return 0;
  return static_cast<int>(v);
}

int StreamPlayer::videoWidth() const { return size_property("width"); }
int StreamPlayer::videoHeight() const { return size_property("height"); }
int StreamPlayer::displayWidth() const { return size_property("dwidth"); }
int StreamPlayer::displayHeight() const { return size_property("dheight"); }

void StreamPlayer::setMediaTitle(const std::string& title) {
  if (!mpv_) return;
  // The media title is taken as it is; the title that names the stream to the mixer is
  // expanded, so it only refers to it (else its default adds " - mpv").
  mpv_set_property_string(mpv_, "force-media-title", title.c_str());
  mpv_set_property_string(mpv_, "title", "${media-title}");
}

int StreamPlayer::bufferingState() const {
  std::int64_t v = 0;
  if (!mpv_ || mpv_get_property(mpv_, "cache-buffering-state", MPV_FORMAT_INT64, &v) < 0) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, 100));
}

bool StreamPlayer::get_double(const char* name, double& value) const {
  return mpv_ && mpv_get_property(mpv_, name, MPV_FORMAT_DOUBLE, &value) >= 0;
}

bool StreamPlayer::apply_volume() {
  double percent = percent_from_volume16(wanted_);
  if (mpv_set_property(mpv_, "ao-volume", MPV_FORMAT_DOUBLE, &percent) >= 0) {
    // The output's mixer may round; what it reads now counts as our own setting.
    if (!get_double("ao-volume", ownRaw_)) ownRaw_ = percent;
    double full = 100;
    mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &full);  // one level, not two multiplied
    onOutput_ = true;
    return true;
  }
  onOutput_ = false;
  if (mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &percent) < 0) return false;
  if (!get_double("volume", ownRaw_)) ownRaw_ = percent;
  return true;
}

void StreamPlayer::setVolume16(std::uint16_t volume) {
  if (!mpv_) return;
  wanted_ = volume;
  haveWanted_ = true;
  apply_volume();
}

bool StreamPlayer::getVolume16(std::uint16_t& volume) {
  if (!mpv_) return false;
  double raw = 0;
  // The output appeared since the last setting (a stream started): move the setting onto it.
  if (haveWanted_ && !onOutput_ && get_double("ao-volume", raw)) apply_volume();
  // Between streams the output is gone: nothing to read, rather than the player's level.
  bool on_output = haveWanted_ ? onOutput_ : get_double("ao-volume", raw);
  if (!get_double(on_output ? "ao-volume" : "volume", raw)) return false;
  if (haveWanted_ && std::fabs(raw - ownRaw_) < 0.005) {
    volume = wanted_;
  } else {
    volume = volume16_from_percent(raw);
  }
  return true;
}

void StreamPlayer::drain_events() {
  if (!mpv_) return;
  for (;;) {
    mpv_event* e = mpv_wait_event(mpv_, 0);
    if (e->event_id == MPV_EVENT_NONE) break;
    if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
      auto* m = static_cast<mpv_event_log_message*>(e->data);
      std::string line = std::string(m->prefix) + ": " + m->text;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      platform::debug_output(line.c_str());
    }
    if (e->event_id == MPV_EVENT_START_FILE) {
      auto* start = static_cast<mpv_event_start_file*>(e->data);
      startedEntry_ = start ? start->playlist_entry_id : -1;
    }
    if (e->event_id == MPV_EVENT_VIDEO_RECONFIG) {
      // Events come in order: a reconfiguration after our stream's start is its own, not
      // the previous stream's, whose size may still be readable for a moment.
      videoKnown_ = !closed_ && entry_ >= 0 && startedEntry_ == entry_;
      emit videoReconfigured();
    }
    if (e->event_id == MPV_EVENT_END_FILE) {
      auto* end = static_cast<mpv_event_end_file*>(e->data);
      // A replaced stream ends too; only a stream that stopped by itself closes the player.
      if (end && end->reason != MPV_END_FILE_REASON_REDIRECT && end->reason != MPV_END_FILE_REASON_STOP &&
          !closed_) {
        closed_ = true;
        emit streamClosed();
      }
    }
  }
}
