/*
 * Turns emulated memory, port latches and video memory into text lines, patches memory and drives
 * stepping and timed runs. The disassembly lists, the trace and the step-over target share
 * disasm_line, whose return value tells its caller how far the next instruction lies. The run
 * functions set run_mode, run_target and running in DebuggerState; debugger_run_tick then executes
 * instructions until PC meets run_target or the tick's quota is used up. step_over_target belongs
 * to the instruction at the current PC, so it is recomputed after a step or a stop and must be
 * current when debugger_subroutine_jump reads it.
 */
#include "debugger/debugger.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/disasm.h"
#include "machine/system.h"
#include "state/user_file.h"

namespace quibel {

namespace {

void upper_case(std::string& s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
}

// Writes through the memory map with the ROM area writable.
void write_unlocked(System& sys, uint16_t address, uint8_t value) {
    // The floor is down for this one write and then set to RAM_START, not to the value found
    // before, so RAM_START is the floor that holds after a patch.
    sys.machine.write_floor = 0;
    bus_write(sys, address, value);
    sys.machine.write_floor = RAM_START;
}

} // namespace

int disasm_line(System& sys, uint16_t address, char* out) {
    std::array<uint8_t, 4> code{};
    // Four bytes are fetched because the length is known only after decoding. At 0xFFFF the other
    // three come from 0x0000 to 0x0002.
    for (int i = 0; i < 4; ++i)
        code[i] = bus_read(sys, uint16_t(address + i));
    char text[32];
    int length = disassemble(text, code.data());
    // A length outside 1 to 4 counts as one byte, so listings that add the result to their address
    // keep advancing.
    if (length < 1 || length > 4)
        length = 1;
    char* p = out;
    p += std::snprintf(p, 7, "%04x  ", address);
    for (int i = 0; i < 4; ++i) {
        if (i < length)
            p += std::snprintf(p, 3, "%02x", code[i]);
        else {
            *p++ = ' ';
            *p++ = ' ';
        }
    }
    *p++ = ' ';
    *p++ = '\t';
    // The address field takes 6 characters, the byte columns 8 and the separator 2, so the text
    // starts at offset 16 whatever the instruction's length.
    std::snprintf(p, DISASM_LINE_SIZE - std::size_t(p - out), "%s", text);
    return length;
}

void hex_dump_line(uint16_t address, const uint8_t* bytes16, char* out) {
    char* p = out;
    p += std::snprintf(p, 5, "%04x", address);
    for (int i = 0; i < 16; ++i)
        p += std::snprintf(p, 4, "\t%02x", bytes16[i]);
    *p++ = ' ';
    *p++ = ' ';
    for (int i = 0; i < 16; ++i) {
        uint8_t b = bytes16[i];
        *p++ = (b >= 0x20 && b <= 0x7F) ? char(b) : '.';
    }
    *p = 0;
}

uint32_t parse_hex(std::string_view text, int max_digits) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    uint32_t value = 0;
    // With max_digits 4, "1F4" gives 0x1F4, "3G" stops at the G and gives 3, and "12345" gives
    // 0x1234.
    for (int n = 0; n < max_digits && i < text.size(); ++n, ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

void debugger_compute_step_over(System& sys, DebuggerState& st) {
    char line[DISASM_LINE_SIZE];
    uint16_t pc = sys.cpu.pc;
    int length = disasm_line(sys, pc, line);
    // The search is case-sensitive and sees the disassembler's text before upper_case is applied.
    // A three-byte CALL at 0x8000 gives 0x8003; the target wraps to 16 bits, so -1 never collides
    // with an address.
    if (std::strstr(line, "CALL") || std::strstr(line, "HALT"))
        st.step_over_target = uint16_t(pc + length);
    else
        st.step_over_target = -1;
}

std::vector<std::string> debugger_pc_lines(System& sys) {
    std::vector<std::string> lines;
    lines.reserve(DEBUG_PC_LINES);
    uint16_t address = sys.cpu.pc;
    char line[DISASM_LINE_SIZE];
    for (int n = 0; n < DEBUG_PC_LINES; ++n) {
        address = uint16_t(address + disasm_line(sys, address, line));
        lines.emplace_back(line);
        upper_case(lines.back());
    }
    return lines;
}

std::vector<std::string> debugger_dump_disassembly(System& sys, uint16_t from) {
    std::vector<std::string> lines;
    const int end = std::min(int(from) + DEBUG_DUMP_SPAN, 0xFFFF);
    char line[DISASM_LINE_SIZE];
    // The address is an int because a 16-bit one could wrap to 0 near the top of memory and stay
    // below end forever. The last instruction listed may run past end.
    for (int address = from; address < end;) {
        address += disasm_line(sys, uint16_t(address), line);
        lines.emplace_back(line);
        upper_case(lines.back());
    }
    return lines;
}

std::vector<std::string> debugger_dump_hex(System& sys, uint16_t from) {
    std::vector<std::string> lines;
    const int end = std::min(int(from) + DEBUG_DUMP_SPAN, 0xFFFF);
    char line[HEX_LINE_SIZE];
    uint8_t bytes[16];
    // Lines start at the given address without rounding down to a multiple of 16. From 0xFFF8
    // there is one line, whose last eight bytes are read from 0x0000 on.
    for (int address = from; address < end; address += 16) {
        for (int i = 0; i < 16; ++i)
            bytes[i] = bus_read(sys, uint16_t(address + i));
        hex_dump_line(uint16_t(address), bytes, line);
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> debugger_port_lines(System& sys) {
    std::vector<std::string> lines;
    char line[HEX_LINE_SIZE];
    for (int port : {0x80, 0xA0, 0xC0}) {
        // The stored latch values are shown directly, so listing them performs no port read.
        hex_dump_line(uint16_t(port), sys.machine.port_latch.data() + port, line);
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> debugger_vram_lines(System& sys) {
    std::vector<std::string> lines;
    lines.reserve(sys.video.vram.size() / 16);
    char line[HEX_LINE_SIZE];
    for (std::size_t offset = 0; offset < sys.video.vram.size(); offset += 16) {
        hex_dump_line(uint16_t(offset), sys.video.vram.data() + offset, line);
        lines.emplace_back(line);
    }
    return lines;
}

void debugger_set_breakpoint(System& sys, DebuggerState& st, uint16_t address) {
    sys.settings.debugger.breakpoint = address;
    st.run_target = address;
}

void debugger_step(System& sys, DebuggerState& st) {
    st.running = false;
    scheduler_run(sys, 1);
    // This must follow the executed instruction, since the target has to match the new PC.
    debugger_compute_step_over(sys, st);
    redraw_screen(sys);
}

void debugger_run_to_breakpoint(DebuggerState& st, bool breakpoint_disabled) {
    st.run_mode = breakpoint_disabled ? DebugRunMode::free_run : DebugRunMode::to_breakpoint;
    st.running = true;
}

void debugger_next_step(System& sys, DebuggerState& st) {
    st.run_mode = DebugRunMode::single_step;
    debugger_step(sys, st);
}

void debugger_subroutine_jump(System& sys, DebuggerState& st) {
    st.run_mode = DebugRunMode::step_over;
    // Without a call or HALT at PC there is nothing to run over, so a single step does the job at
    // once and the timer stays off.
    if (st.step_over_target < 0) {
        debugger_step(sys, st);
        return;
    }
    // Replaces the target left by debugger_set_breakpoint, while the breakpoint kept in the
    // settings is untouched.
    st.run_target = uint16_t(st.step_over_target);
    st.running = true;
}

void debugger_stop(System& sys, DebuggerState& st) {
    st.running = false;
    debugger_compute_step_over(sys, st);
}

bool debugger_run_tick(System& sys, DebuggerState& st) {
    const bool watch = st.run_mode != DebugRunMode::free_run;
    for (int n = 0; n < DEBUG_TICK_INSTRUCTIONS; ++n) {
        scheduler_run(sys, 1);
        // PC is compared after an instruction has run, so a run started on the breakpoint itself
        // leaves it first and stops when PC comes back.
        if (watch && sys.cpu.pc == st.run_target) {
            debugger_stop(sys, st);
            return true;
        }
    }
    return false;
}

void debugger_modify(System& sys, uint16_t address, uint8_t value) {
    write_unlocked(sys, address, value);
}

FileOutcome debugger_load_binary(System& sys, uint16_t address, const char* path) {
    std::vector<uint8_t> bytes;
    // The whole file is read before the first write, so a failed read leaves memory as it was.
    if (FileOutcome r = user_file_read(path, UserFileKind::binary, bytes); !r)
        return r;
    for (uint8_t b : bytes) {
        write_unlocked(sys, address, b);
        address = uint16_t(address + 1);
    }
    return {};
}

void debugger_fill_4k(System& sys, uint16_t address, uint8_t value) {
    for (int i = 0; i < DEBUG_FILL_SIZE; ++i)
        bus_write(sys, uint16_t(address + i), value);
}

FileOutcome debugger_write_trace(System& sys, const char* path) {
    const auto& history = sys.sched.pc_history;
    int index = sys.sched.pc_index;
    char line[DISASM_LINE_SIZE];
    std::vector<uint8_t> text;
    text.reserve(size_t(PC_HISTORY_SIZE) * 40);
    for (int n = 0; n < PC_HISTORY_SIZE; ++n) {
        // Advancing before reading starts one slot past pc_index and ends on pc_index itself: with
        // 10000 entries and pc_index 9999, the order is 0 to 9999.
        index = (index + 1) % PC_HISTORY_SIZE;
        // The history holds addresses, so the text comes from what memory contains now; code
        // overwritten or banked out since it ran is listed with its present bytes.
        disasm_line(sys, history[std::size_t(index)], line);
        text.insert(text.end(), line, line + std::strlen(line));
        text.push_back('\n');
    }
    return user_file_write(path, text);
}

std::string debugger_clipboard_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The first line that does not fit ends the copy; shorter lines after it are not tried.
        if (text.size() + line.size() > DEBUG_CLIPBOARD_LIMIT)
            break;
        for (char c : line)
            text += c == '\t' ? ' ' : c;
        text += "\r\n";
    }
    return text;
}

} // namespace quibel
