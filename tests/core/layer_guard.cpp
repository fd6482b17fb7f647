// Built only by the layer tests, each of which expects it to stop with the
// guard's message: the machine core including a header of the frontend
// library, and a frontend reaching an internal header of the core.
#if QUIBEL_LAYER_CASE == 1
#include "frontend/emulator.h"
#elif QUIBEL_LAYER_CASE == 2
#include "machine/system.h"
#endif
