// A POSIX file descriptor closed when it goes out of scope.
#pragma once

#include "core/internal.h"

#include <unistd.h>

namespace quibel {

struct UniqueFd {
    int fd = -1;
    UniqueFd() = default;
    explicit UniqueFd(int f) : fd(f) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace quibel
