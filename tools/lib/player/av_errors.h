// What the programs need from FFmpeg's libraries around every call: an error
// code as words, and the libraries kept quiet but for errors.
#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace flickwright::player {

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The encoders' statistics would bury the program's own lines.
inline void QuietAvLibraries() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace flickwright::player
