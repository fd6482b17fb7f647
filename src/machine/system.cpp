#include "machine/system.h"

#include "core/system_ptr.h"

namespace quibel {

System::System() {
    machine_map_memory(*this);
}

void SystemDelete::operator()(System* sys) const noexcept {
    delete sys;
}

SystemPtr system_create() {
    return SystemPtr(new System());
}

} // namespace quibel
