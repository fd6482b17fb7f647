// Included by every internal header of quibel_core. The frontends, and the
// frontend library itself, see the machine through the core's public
// headers (the other headers of core/) and the facade
// (frontend/emulator.h); the core itself, its tests, benchmarks and
// fuzzers define QUIBEL_CORE_INTERNAL.
#pragma once

#ifndef QUIBEL_CORE_INTERNAL
#error "internal header of quibel_core: include the public core/*.h (or link quibel_core_internal)"
#endif
