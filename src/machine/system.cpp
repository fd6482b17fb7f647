#include "machine/system.h"
