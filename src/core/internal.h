// Included by every internal header of quibel_core. The frontends see the
// machine through the frontend library (frontend/emulator.h) and the core's
// public headers (core/events.h, core/frame.h, core/file_outcome.h,
// core/debugger.h...); the core itself, its tests, benchmarks, fuzzers and
// the frontend library's sources listed in src/frontend/CMakeLists.txt as
// holding the internal view define QUIBEL_CORE_INTERNAL.
#pragma once

#ifndef QUIBEL_CORE_INTERNAL
#error "internal header of quibel_core: include its public headers (core/*.h) or frontend/emulator.h (or link quibel_core_internal)"
#endif
