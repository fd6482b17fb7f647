// The one owner of a C stream: closes it when it goes out of scope.
#pragma once

#include "core/internal.h"

#include <cstdio>
#include <memory>

namespace quibel {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An open C stream, closed when the holder dies or is reset.
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace quibel
