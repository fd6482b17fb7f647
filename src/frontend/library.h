// Included by every header of the frontend library (quibel_frontend). The
// machine core stands beneath it and never includes it: the core's own
// sources are compiled with QUIBEL_CORE_BUILD, which stops them here.
#pragma once

#ifdef QUIBEL_CORE_BUILD
#error "header of the frontend library: the machine core (quibel_core) does not include it"
#endif
