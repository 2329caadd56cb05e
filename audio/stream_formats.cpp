/*
 * Finds the FFmpeg demuxer for a Content-Type, first in a fixed table, then among the types added
 * at run time. Those added entries also extend the list of demuxers FFmpeg may pick itself. The
 * map is shared under its own mutex, so a stream can open while types are being added.
 */
#include "audio/stream_formats.h"

#include <map>
#include <mutex>
#include <utility>

#include "audio/ffmpeg_api.h"

namespace orva_audio {
namespace {

// Content-Type -> demuxer name, as plug-ins add them. Never destroyed: an opening stream
// may read it while static objects are destroyed.
struct ExtraTypes {
  std::mutex mx;
  std::map<std::string, std::string> byType;
};
ExtraTypes& extraTypes() {
  static ExtraTypes* t = new ExtraTypes;
  return *t;
}

}  // namespace

const AVInputFormat* formatForContentType(const std::string& ct) {
  static const std::pair<const char*, const char*> known[] = {
      {"audio/mpeg", "mp3"},        {"audio/mp3", "mp3"},         {"audio/x-mpeg", "mp3"},
      {"audio/aac", "aac"},         {"audio/aacp", "aac"},        {"audio/x-aac", "aac"},
      {"application/ogg", "ogg"},   {"audio/ogg", "ogg"},         {"audio/x-ogg", "ogg"},
      {"audio/vorbis", "ogg"},      {"video/x-ms-asf", "asf"},    {"audio/x-ms-wma", "asf"},
      {"application/vnd.ms-asf", "asf"}, {"audio/wav", "wav"},    {"audio/x-wav", "wav"},
      {"audio/wave", "wav"},        {"audio/flac", "flac"},       {"audio/x-flac", "flac"},
  };
  // The fixed table wins: adding "audio/mpeg" again does not change its demuxer. The whole text
  // must match, letter case included.
  for (auto& k : known)
    if (ct == k.first) return ff().av_find_input_format(k.second);
  ExtraTypes& t = extraTypes();
  std::lock_guard<std::mutex> lk(t.mx);
  auto it = t.byType.find(ct);
  if (it != t.byType.end()) return ff().av_find_input_format(it->second.c_str());
  return nullptr;
}

std::string demuxerWhitelist() {
  std::string list = "mp3,aac,ogg,asf,wav,flac,aiff";
  ExtraTypes& t = extraTypes();
  std::lock_guard<std::mutex> lk(t.mx);
  // One name per added type, so a demuxer can repeat: a type mapped to "mp3" appends a second
  // ",mp3".
  for (auto& [type, demuxer] : t.byType) list += "," + demuxer;
  return list;
}

void addContentTypes(const char* const* pairs) {
  ExtraTypes& t = extraTypes();
  std::lock_guard<std::mutex> lk(t.mx);
  // A null in either half of a pair ends the list; a repeated type takes the later demuxer.
  for (const char* const* p = pairs; p[0] && p[1]; p += 2) t.byType[p[0]] = p[1];
}

}  // namespace orva_audio
