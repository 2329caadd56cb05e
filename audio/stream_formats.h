#pragma once
// Which FFmpeg demuxer reads a stream: by the reply's Content-Type, including the types
// plug-ins add, and the only demuxers FFmpeg may pick by itself.
#include <string>

struct AVInputFormat;

namespace orva_audio {

// Null when the type names none of them (the stream is then probed).
const AVInputFormat* formatForContentType(const std::string& ct);
// Others (HLS, concat and the like) open further resources by themselves.
std::string demuxerWhitelist();
// Pairs of a Content-Type and a demuxer name, ended by a null.
void addContentTypes(const char* const* pairs);

}  // namespace orva_audio
