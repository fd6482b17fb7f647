/*
 * Moves the Z80's registers between the live record and its stored block, with matching fixed
 * offsets in both directions, and puts the record in its reset state.
 */
#include "cpu/z80.h"

namespace quibel {

void cpu_store_block(const CpuRegs& r, uint8_t out[CPU_REG_BLOCK_SIZE]) {
    // The order fixes the offsets: entry k lands at 8 + 2k, so pc (k = 2) fills bytes 12 and 13.
    const uint16_t words[8] = {r.ix, r.iy, r.pc, r.sp, r.af_alt, r.bc_alt, r.de_alt, r.hl_alt};
    out[0] = r.f;
    out[1] = r.a;
    out[2] = r.c;
    out[3] = r.b;
    out[4] = r.e;
    out[5] = r.d;
    out[6] = r.l;
    out[7] = r.h;
    for (int k = 0; k < 8; ++k) {
        out[8 + 2 * k] = uint8_t(words[k]);
        out[9 + 2 * k] = uint8_t(words[k] >> 8);
    }
    out[24] = r.state;
    out[25] = r.i;
    out[26] = r.r;
}

void cpu_load_block(CpuRegs& r, const uint8_t in[CPU_REG_BLOCK_SIZE]) {
    // Low byte first: 0x34 then 0x12 gives 0x1234.
    auto word = [in](int off) { return uint16_t(in[off] | in[off + 1] << 8); };
    r.f = in[0];
    r.a = in[1];
    r.c = in[2];
    r.b = in[3];
    r.e = in[4];
    r.d = in[5];
    r.l = in[6];
    r.h = in[7];
    r.ix = word(8);
    r.iy = word(10);
    r.pc = word(12);
    r.sp = word(14);
    r.af_alt = word(16);
    r.bc_alt = word(18);
    r.de_alt = word(20);
    r.hl_alt = word(22);
    r.state = in[24];
    r.i = in[25];
    r.r = in[26];
    // WZ and Q are not in the block: a loaded state starts from their reset
    // values, whatever ran before.
    r.memptr = 0;
    r.q_end = CPU_NO_Q;
}

void cpu_reset(CpuRegs& r) {
    r.f = r.a = r.c = r.b = r.e = r.d = r.l = r.h = 0;
    r.ix = r.iy = r.pc = 0;
    r.sp = CPU_RESET_SP;
    r.af_alt = r.bc_alt = r.de_alt = r.hl_alt = 0;
    // Clears both interrupt flip-flops, selects mode 0 (neither IM1 nor IM2) and ends a HALT.
    r.state = 0;
    r.i = 0;
    r.r = 0;
    r.budget = 0;
    // Cleared along with EI_PENDING, so no parked budget outlives the reset.
    r.ei_saved_budget = 0;
    r.memptr = 0;
    r.q_end = CPU_NO_Q;
}

} // namespace quibel
