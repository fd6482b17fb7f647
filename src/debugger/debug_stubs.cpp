// Stand-in for the service's constructor and run control until they land:
// enough to link the tools and tests of the state side.
#include <map>

#include "core/emulator_internal.h"
#include "debugger/debug_core.h"

namespace quibel {

// Each debugger holds a reference to the system it is built for and owns a fresh core.
Debugger::Debugger(System& sys) : sys_(sys), core_(std::make_unique<DebuggerCore>()) {}
Debugger::~Debugger() = default;

namespace {
// Debuggers are keyed by the emulator's address; the static map is built on the first call, so it
// depends on no other file's initialisation order.
std::map<const Emulator*, std::unique_ptr<Debugger>>& stub_debuggers() {
    static std::map<const Emulator*, std::unique_ptr<Debugger>> m;
    return m;
}
} // namespace

Debugger& Emulator::debugger() {
    // An emulator not seen before gets a null slot here; `d` refers to that slot, so the
    // assignment below fills the map itself.
    auto& d = stub_debuggers()[this];
    if (!d)
        d = std::make_unique<Debugger>(emulator_system(*this));
    return *d;
}
// Goes through the non-const overload so that both create on demand and return the same object.
const Debugger& Emulator::debugger() const {
    return const_cast<Emulator*>(this)->debugger();
}

// Answers 1 for any spec and stores nothing, so `breaks()` stays empty.
int32_t Debugger::break_add(const BreakSpec&, ExprValue*) {
    return 1;
}
bool Debugger::break_change(int32_t, const BreakSpec&, ExprValue*) {
    return false;
}
bool Debugger::break_enable(int32_t, bool) {
    return false;
}
bool Debugger::break_remove(int32_t) {
    return false;
}
void Debugger::break_clear() {}
std::vector<BreakInfo> Debugger::breaks() const {
    return {};
}
void Debugger::event_break_set(uint32_t) {}
uint32_t Debugger::event_break() const {
    return 0;
}
void Debugger::break_opcode_set(uint8_t, uint8_t, int32_t) {}
bool Debugger::stopped() const {
    return false;
}
DebugStop Debugger::last_stop() const {
    return {};
}
void Debugger::break_now() {}
void Debugger::resume() {}
void Debugger::step_into() {}
void Debugger::step_over() {}
void Debugger::step_out() {}
void Debugger::run_to(uint16_t) {}
void Debugger::run_instructions(uint64_t) {}
void Debugger::run_cycles(uint64_t) {}

} // namespace quibel
