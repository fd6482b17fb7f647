#include "machine/scheduler.h"

#include "machine/system.h"

namespace quibel {

int scheduler_run(System&, int) {
    return 0;
}
void set_line_period(System& sys) {
    sys.sched.line_period = sys.settings.clock_khz * 20 / 31;
}

} // namespace quibel
