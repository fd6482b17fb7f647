// Stand-in for the service's constructor until the run control lands.
#include "debugger/debug_core.h"

namespace quibel {

Debugger::Debugger(System& sys) : sys_(sys), core_(std::make_unique<DebuggerCore>()) {}
Debugger::~Debugger() = default;

} // namespace quibel
