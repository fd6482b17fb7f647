#include "machine/system.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "core/system_ptr.h"

namespace quibel {

namespace {

// State images hold the CPU, scheduler and EF9345 records whole: their
// padding starts at zero (which value-initialisation does not promise when
// the memory was used before), so that two machines with the same history
// give the same bytes.
template <class T> void record_clear(T& record) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    new (&record) T;
}

} // namespace

System::System() {
    machine_map_memory(*this);
}

void SystemDelete::operator()(System* sys) const noexcept {
    delete sys;
}

SystemPtr system_create() {
    SystemPtr sys(new System());
    record_clear(sys->cpu);
    record_clear(sys->sched);
    record_clear(sys->video);
    return sys;
}

void system_host_set(System& sys, Host* host) {
    sys.host = host != nullptr ? host : &sys.default_host;
}

Host& system_host(System& sys) {
    return *sys.host;
}

} // namespace quibel
