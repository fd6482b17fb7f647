#include "machine/system.h"

namespace quibel {

System::System() {
    machine_map_memory(*this);
}

} // namespace quibel
