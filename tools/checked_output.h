// Standard output of the command-line tools, checked: the first write that
// fails is kept with its reason, so that a listing cut short by a full disk
// or a closed pipe ends the tool with a failure, never in silence.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace quibel::tools {

// The system's error number of the first failed write (0: none yet).
inline int& output_error() {
    static int error = 0;
    return error;
}

inline void output_check(bool written) {
    if (!written && output_error() == 0)
        output_error() = errno != 0 ? errno : EIO;
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
out_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vfprintf(stdout, format, args);
    va_end(args);
    output_check(n >= 0);
}

inline void out_write(std::string_view text) {
    errno = 0;
    output_check(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

// Flushes standard output; empty when everything was written, otherwise the
// reason ("No space left on device").
inline std::string out_finish() {
    errno = 0;
    output_check(std::fflush(stdout) == 0);
    output_check(!std::ferror(stdout));
    return output_error() == 0 ? std::string() : std::string(std::strerror(output_error()));
}

} // namespace quibel::tools
