// Included by every internal header of quibel_core. Hosts see the emulator
// through core/emulator.h only (with the public headers it includes, the
// folder rules of state/paths.h and the output checks of
// state/output_check.h); the library itself, its tests, benchmarks,
// fuzzers and the desktop's internal view (quibel_host_tools: the debugger)
// link quibel_core_internal, which defines QUIBEL_CORE_INTERNAL.
#pragma once

#ifndef QUIBEL_CORE_INTERNAL
#error "internal header of quibel_core: include core/emulator.h (or link quibel_core_internal)"
#endif
