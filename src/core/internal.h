// Included by every internal header of quibel_core. Hosts see the emulator
// through core/emulator.h only (with core/events.h, core/frame.h and the
// folder rules of state/paths.h); the library itself, its tests, benchmarks,
// fuzzers and the desktop program's tool windows link quibel_core_internal,
// which defines QUIBEL_CORE_INTERNAL.
#pragma once

#ifndef QUIBEL_CORE_INTERNAL
#error "internal header of quibel_core: include core/emulator.h (or link quibel_core_internal)"
#endif
