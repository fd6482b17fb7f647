// The debugging commands' arguments and output (debug_commands.h).
#include "debug_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <utility>

#include "checked_output.h"
#include "frontend/rom_symbols.h"

namespace quibel::headless {

namespace {

// Narrows the view without copying, so the result still points into the caller's text and lives
// only as long as that does. The casts to unsigned char matter because isspace is undefined for
// negative values, which a plain char above 0x7F can give.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Splits "HEAD,TAIL" at the first comma; `tail` is empty without one.
void split_comma(std::string_view text, std::string_view& head, std::string_view& tail) {
    // Without a comma, find gives npos and substr(0, npos) is the whole text, so the head needs no
    // special case. "main, A==3" gives "main" and "A==3". As `text` is taken by value, a caller
    // may pass the same variable as `tail` to walk along a list.
    const std::size_t comma = text.find(',');
    head = trim(text.substr(0, comma));
    tail = comma == std::string_view::npos ? std::string_view{} : trim(text.substr(comma + 1));
}

// "COND", "hits=N", "COND,hits=N" or nothing after a break's place. The
// debugger checks the condition itself when the break is added.
std::string condition_and_hits(std::string_view text, BreakSpec& spec) {
    // Both callers pass what followed the first comma of their text, already trimmed. Nothing is
    // stored in the spec until the count has been accepted: a refused text leaves the count and
    // condition as they were.
    std::string_view cond = text, hits;
    // The last comma is the one that counts, so the condition itself may contain commas. What
    // follows it must then be a hits= part: "A==1,B==2" is refused because of "B==2", while a
    // trailing comma with nothing after it just means no count.
    if (const std::size_t comma = text.rfind(','); comma != std::string_view::npos) {
        cond = trim(text.substr(0, comma));
        hits = trim(text.substr(comma + 1));
    } else if (trim(text).substr(0, 5) == "hits=") {
        cond = {};
        hits = trim(text);
    }
    if (!hits.empty()) {
        // substr throws when its start lies past the end, so the start is capped at the length; a
        // short word such as "x" then gives no digits and is refused below.
        const std::string_view digits = hits.substr(std::min<std::size_t>(5, hits.size()));
        // Parsed in 64 bits so that a count just too large for the 32-bit field is seen and
        // refused instead of wrapping: 4294967296 parses, then fails the 0xFFFFFFFF limit. Larger
        // numbers still make from_chars itself report an error.
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Comparing `end` with the end of the digits refuses trailing characters: from_chars
        // accepts the 5 of "hits=5x" and stops at the x.
        if (hits.substr(0, 5) != "hits=" || digits.empty() || ec != std::errc{} ||
            end != digits.data() + digits.size() || n < 1 || n > 0xFFFFFFFFu)
            return "a hit count is hits=N, N from 1, not \"" + std::string(hits) + "\"";
        spec.hit_count = uint32_t(n);
    }
    spec.condition = std::string(cond);
    return {};
}

const char* stop_reason_name(StopReason r) {
    // There is no default case, so that a compiler can warn when a reason is added to the enum
    // without a word here; the return after the switch covers a value outside the listed ones.
    switch (r) {
    case StopReason::none:
        return "none";
    case StopReason::break_now:
        return "break";
    case StopReason::breakpoint:
        return "breakpoint";
    case StopReason::watchpoint:
        return "watchpoint";
    case StopReason::step:
        return "step";
    case StopReason::event_irq:
        return "irq";
    case StopReason::event_nmi:
        return "nmi";
    case StopReason::event_halt:
        return "halt";
    case StopReason::event_opcode:
        return "opcode";
    case StopReason::event_trap:
        return "trap";
    }
    return "none";
}

} // namespace

std::string debug_expression_error(std::string_view text, const ExprValue& v) {
    // The column refers to the text that was evaluated, so callers must pass the same text they
    // gave to the debugger, after any trimming, or the column would point at the wrong character.
    return "\"" + std::string(text) + "\", column " + std::to_string(v.column) + ": " + v.error;
}

std::string debug_address_parse(const Debugger& dbg, std::string_view text, uint16_t& out) {
    // Trimming comes before the evaluation, so that the message quotes exactly the text its column
    // counts in.
    text = trim(text);
    if (text.empty())
        return "an address is missing";
    const ExprValue v = dbg.eval(text);
    if (!v.ok)
        return debug_expression_error(text, v);
    // The expression's value is wider than an address, so it is checked before the narrowing cast:
    // 0xFFFF+1 is refused instead of becoming address 0. `out` keeps its old value on every
    // failure.
    if (v.value < 0 || v.value > 0xFFFF)
        return "\"" + std::string(text) + "\" is " + std::to_string(v.value) +
               ", not an address from 0 to 0xFFFF";
    out = uint16_t(v.value);
    return {};
}

std::string debug_break_parse(const Debugger& dbg, std::string_view text, BreakSpec& spec) {
    std::string_view where, cond;
    split_comma(text, where, cond);
    // The spec starts again from its defaults, so nothing of an earlier use of the caller's object
    // remains. On failure it may be left partly filled and should not be added.
    spec = BreakSpec{};
    spec.kind = BreakKind::exec;
    if (std::string why = debug_address_parse(dbg, where, spec.first); !why.empty())
        return why;
    // An execution break covers one address, expressed as a range whose two ends are equal.
    spec.last = spec.first;
    return condition_and_hits(cond, spec);
}

std::string debug_watch_parse(const Debugger& dbg, std::string_view text, BreakSpec& spec) {
    std::string_view range, cond;
    // The pieces are peeled off from the outside in: the condition after the first comma, the
    // "port:" prefix, the access after the last colon, then the two ends. "0xC000..0xC0FF:rw,A==0"
    // gives first 0xC000, last 0xC0FF, kind mem_rw and condition "A==0".
    split_comma(text, range, cond);
    spec = BreakSpec{};
    bool port = false;
    // The prefix must go before the search for the access, since its own colon would otherwise be
    // found in "port:0x98" and "0x98" be taken for an access mode.
    if (range.substr(0, 5) == "port:") {
        port = true;
        range = trim(range.substr(5));
    }
    char access = 'w';
    bool both = false;
    const std::size_t colon = range.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view mode = trim(range.substr(colon + 1));
        if (mode == "r" || mode == "w")
            access = mode[0];
        else if (mode == "rw")
            both = true;
        else
            return "the access is r, w or rw, not \"" + std::string(mode) + "\"";
        range = trim(range.substr(0, colon));
    }
    // Without "..", `dots` is npos and substr(0, dots) is the whole range, so a single address
    // goes through the same call and `last` simply repeats `first`.
    const std::size_t dots = range.find("..");
    if (std::string why = debug_address_parse(dbg, range.substr(0, dots), spec.first); !why.empty())
        return why;
    spec.last = spec.first;
    if (dots != std::string_view::npos) {
        if (std::string why = debug_address_parse(dbg, range.substr(dots + 2), spec.last);
            !why.empty())
            return why;
        if (spec.last < spec.first)
            return "the range \"" + std::string(range) + "\" ends before it starts";
    }
    // Checking `last` is enough for both ends, because `first` has already been found not to
    // exceed it.
    if (port && spec.last > 0xFF)
        return "a port is a byte, from 0 to 0xFF";
    // `both` wins over `access`, which still holds its starting 'w' for "rw". That same starting
    // value makes a text without an access a mem_write or port_out watch.
    if (port)
        spec.kind = both            ? BreakKind::port_io
                    : access == 'r' ? BreakKind::port_in
                                    : BreakKind::port_out;
    else
        spec.kind = both            ? BreakKind::mem_rw
                    : access == 'r' ? BreakKind::mem_read
                                    : BreakKind::mem_write;
    return condition_and_hits(cond, spec);
}

std::string debug_events_parse(std::string_view text, uint32_t& mask, uint8_t opcode[2],
                               int32_t& opcode_length) {
    static constexpr struct {
        const char* name;
        uint32_t bit;
    } names[] = {{"irq", DEBUG_EVENT_IRQ},
                 {"nmi", DEBUG_EVENT_NMI},
                 {"halt", DEBUG_EVENT_HALT},
                 {"trap", DEBUG_EVENT_TRAP}};
    // The mask is cleared first and gains a bit per accepted word, so after a failure it may hold
    // the words before the bad one. An empty text is accepted and leaves no events.
    mask = DEBUG_EVENT_NONE;
    if (trim(text) == "none")
        return {};
    while (!text.empty()) {
        std::string_view word;
        // `text` is both the input and the remaining tail, so each pass consumes one word. An
        // empty word between two commas matches no event and is refused, but a single trailing
        // comma leaves an empty tail and ends the loop.
        split_comma(text, word, text);
        if (word.substr(0, 7) == "opcode=") {
            std::vector<uint8_t> bytes;
            // The byte parser refuses an empty list, so bytes[0] exists once this check has
            // passed. "opcode=EDFE" gives 0xED, 0xFE and length 2; "opcode=76" gives 0x76, 0 and
            // length 1. If the word occurs twice, the later one replaces the earlier.
            if (!debug_bytes_parse(word.substr(7), bytes).empty() || bytes.size() > 2)
                return "opcode= takes one or two hex bytes (76, EDFE), not \"" +
                       std::string(word.substr(7)) + "\"";
            opcode[0] = bytes[0];
            opcode[1] = bytes.size() > 1 ? bytes[1] : 0;
            opcode_length = int32_t(bytes.size());
            mask |= DEBUG_EVENT_OPCODE;
            continue;
        }
        const auto* found = std::find_if(std::begin(names), std::end(names),
                                         [&](const auto& n) { return word == n.name; });
        if (found == std::end(names))
            return "the events are irq, nmi, halt, trap and opcode=XX[YY], or none, not \"" +
                   std::string(word) + "\"";
        mask |= found->bit;
    }
    return {};
}

std::string debug_break_on(Debugger& dbg, std::string_view text) {
    uint32_t mask = 0;
    uint8_t opcode[2] = {};
    int32_t length = 1;
    // The whole text is parsed before the debugger is touched, so one bad word leaves the current
    // event breaks unchanged.
    if (std::string why = debug_events_parse(text, mask, opcode, length); !why.empty())
        return why;
    // The opcode is handed over before the mask that enables its event. When no opcode= word was
    // given, the local zeros must not replace the opcode the debugger holds.
    if (mask & DEBUG_EVENT_OPCODE)
        dbg.break_opcode_set(opcode[0], opcode[1], length);
    dbg.event_break_set(mask);
    return {};
}

std::string debug_bytes_parse(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    // Holds the first digit of a byte while its second is awaited, or -1 between bytes. For
    // "3E0A", 3 waits, E completes 0x3E, and the next pair gives 0x0A.
    int high = -1;
    for (char c : text) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            // A separator may only fall between whole bytes: "3 E" is refused rather than read as
            // 0x3E. The same test after the loop catches an odd digit at the end.
            if (high >= 0)
                return "each byte takes two hex digits";
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return "\"" + std::string(text) + "\" is not hex bytes";
        const int d = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0)
        return "each byte takes two hex digits";
    if (out.empty())
        return "no bytes given";
    return {};
}

std::string debug_range_parse(const Debugger& dbg, std::string_view text, uint16_t& address,
                              uint32_t& len) {
    std::string_view where, count;
    split_comma(text, where, count);
    if (std::string why = debug_address_parse(dbg, where, address); !why.empty())
        return why;
    // The caller's `len` acts as the default length and so must be set before the call. `address`
    // is already written by now, even if the length is then refused.
    if (count.empty())
        return {};
    const ExprValue v = dbg.eval(count);
    if (!v.ok)
        return debug_expression_error(count, v);
    // The upper limit is the whole 64 KB space, 0x10000, which does not fit in 16 bits; hence
    // `len` is 32 bits wide while the address is not.
    if (v.value < 1 || v.value > 0x10000)
        return "a length from 1 to 65536, not " + std::to_string(v.value);
    len = uint32_t(v.value);
    return {};
}

std::string debug_break_add(Debugger& dbg, const BreakSpec& spec) {
    ExprValue error;
    // A result of 0 means the breakpoint was not added. A message in `error` then concerns the
    // condition, so the condition is the text quoted; without a message a general reason is given.
    if (dbg.break_add(spec, &error) != 0)
        return {};
    return error.error.empty() ? "the debugger refused it"
                               : debug_expression_error(spec.condition, error);
}

void debug_print_regs(const Debugger& dbg) {
    const DebugRegs r = dbg.regs();
    // Eight flag characters and the terminator. The loop tests the low byte of AF from bit 7 down
    // to bit 0, in the order of `letters`: a low byte of 0x41 prints as "-Z-----C".
    char flags[9];
    const char* letters = "SZ5H3PNC";
    for (int i = 0; i < 8; ++i)
        flags[i] = (r.af & (0x80 >> i)) ? letters[i] : '-';
    flags[8] = 0;
    tools::out_printf("PC=%04X SP=%04X AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X "
                      "AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM=%d IFF1=%d "
                      "IFF2=%d WZ=%04X HALT=%d FLAGS=%s\n",
                      r.pc, r.sp, r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.af2, r.bc2, r.de2, r.hl2,
                      r.i, r.r, r.im, r.iff1 ? 1 : 0, r.iff2 ? 1 : 0, r.wz, r.halted ? 1 : 0,
                      flags);
}

namespace {

// Hex dump lines of `len` bytes from `address`, each read by `read`.
template <class Read> void print_dump(uint16_t address, uint32_t len, Read read) {
    // The memory is read a row at a time, since each byte is shown twice, in hex and as a
    // character. A length of 20 gives a row of 16 and a row of 4.
    uint8_t row[16];
    while (len > 0) {
        const uint32_t n = len < 16 ? len : 16;
        // The cast wraps the address at 64 KB, here and when moving to the next row: a dump from
        // 0xFFF8 for 16 bytes goes on from 0xFFFF to 0x0000 within its row.
        for (uint32_t i = 0; i < n; ++i)
            row[i] = read(uint16_t(address + i));
        std::string line;
        char cell[8];
        std::snprintf(cell, sizeof cell, "%04X ", address);
        line += cell;
        // Runs over all 16 columns even in a short last row, padding the missing bytes with blanks
        // as wide as a hex cell, so that the character column stays aligned.
        for (uint32_t i = 0; i < 16; ++i) {
            if (i < n)
                std::snprintf(cell, sizeof cell, " %02X", row[i]);
            else
                std::snprintf(cell, sizeof cell, "   ");
            line += cell;
        }
        line += "  ";
        // Bytes outside printable ASCII, 0x20 to 0x7E, become dots, so that control codes cannot
        // break up the line or disturb a terminal.
        for (uint32_t i = 0; i < n; ++i)
            line += row[i] >= 0x20 && row[i] < 0x7F ? char(row[i]) : '.';
        tools::out_printf("%s\n", line.c_str());
        address = uint16_t(address + n);
        len -= n;
    }
}

} // namespace

void debug_print_memory(const Debugger& dbg, uint16_t address, uint32_t len) {
    // Shares the row layout with the video memory dump; the two differ only in the debugger call
    // that reads a byte.
    print_dump(address, len, [&dbg](uint16_t a) { return dbg.peek(a); });
}

void debug_print_video_memory(const Debugger& dbg, uint16_t address, uint32_t len) {
    print_dump(address, len, [&dbg](uint16_t a) { return dbg.vram_peek(a); });
}

void debug_print_video(const Debugger& dbg) {
    const DebugVideo v = dbg.video();
    tools::out_printf("R0=%02X R1=%02X R2=%02X R3=%02X R4=%02X R5=%02X R6=%02X R7=%02X TGS=%02X "
                      "MAT=%02X PAT=%02X DOR=%02X ROR=%02X STATUS=%02X BUSY=%d\n",
                      v.r[0], v.r[1], v.r[2], v.r[3], v.r[4], v.r[5], v.r[6], v.r[7], v.tgs, v.mat,
                      v.pat, v.dor, v.ror, v.status, v.busy ? 1 : 0);
}

void debug_print_stack(const Debugger& dbg) {
    const std::vector<DebugFrame> frames = dbg.call_stack();
    // Walks the frames from the last to the first, and numbers them in that order: with three
    // frames, index 2 is printed as #0 and index 0 as #2. Testing i-- > 0 ends the loop without
    // the unsigned index wrapping, also when there are no frames.
    for (size_t i = frames.size(); i-- > 0;) {
        const DebugFrame& f = frames[i];
        std::string target = dbg.symbol_label(f.target);
        tools::out_printf("#%zu sp=%04X call=%04X target=%04X%s%s return=%04X\n",
                          frames.size() - 1 - i, f.sp, f.call_pc, f.target,
                          target.empty() ? "" : " label=", target.c_str(), f.return_to);
    }
}

void debug_print_breaks(const Debugger& dbg) {
    // Indexed by the numeric value of BreakKind, so the words must stay in the enum's order, and a
    // new kind needs its word here.
    static constexpr const char* kinds[] = {"exec", "read", "write", "rw", "in", "out", "io"};
    for (const BreakInfo& b : dbg.breaks()) {
        const BreakSpec& s = b.spec;
        // `hits` is the running number and `count` the one asked for; a hit_count of 0 is shown as
        // 1.
        tools::out_printf("break id=%d kind=%s range=%04X..%04X hits=%u count=%u enabled=%d "
                          "temporary=%d cond=%s\n",
                          b.id, kinds[size_t(s.kind)], s.first, s.last, b.hits,
                          std::max(s.hit_count, 1u), s.enabled ? 1 : 0, s.temporary ? 1 : 0,
                          s.condition.c_str());
    }
}

void debug_print_history(const Debugger& dbg, uint32_t count) {
    // The vector is sized first to give pc_history room for `count` entries, then cut to the
    // number it returns, so a short history prints no made-up addresses. The history holds bare
    // addresses, and each is disassembled at the time of printing.
    std::vector<uint16_t> pcs(count);
    pcs.resize(dbg.pc_history(pcs));
    for (uint16_t pc : pcs)
        debug_print_disasm(dbg, pc, 1);
}

void debug_print_counters(const Debugger& dbg) {
    const DebugCounters c = dbg.counters();
    // The casts match the %llu format whatever type the platform uses for 64-bit integers.
    tools::out_printf("cycles=%llu stopwatch=%llu instructions=%llu frame=%u line=%d\n",
                      static_cast<unsigned long long>(c.cycles),
                      static_cast<unsigned long long>(c.stopwatch),
                      static_cast<unsigned long long>(c.instructions), c.frame, c.line);
}

void debug_print_disasm(const Debugger& dbg, uint16_t address, int count) {
    for (int i = 0; i < count; ++i) {
        const DisasmLine d = dbg.disasm(address);
        // Room for four bytes of two hex digits and a terminator. Each snprintf may write three
        // characters, its terminator being overwritten by the next one; bytes past the
        // instruction's length become blanks, which keeps the text column aligned.
        char bytes[9];
        for (int k = 0; k < 4; ++k)
            std::snprintf(bytes + 2 * k, 3, k < d.length ? "%02X" : "  ", d.bytes[k]);
        if (d.label.empty())
            tools::out_printf("%04X  %s  %s\n", d.address, bytes, d.text.c_str());
        else
            tools::out_printf("%04X  %s  %-24s  ; %s\n", d.address, bytes, d.text.c_str(),
                              d.label.c_str());
        // The next line starts where this instruction ends, wrapping from 0xFFFF to 0.
        address = uint16_t(address + d.length);
    }
}

void debug_print_stop(const Debugger& dbg) {
    const DebugStop s = dbg.last_stop();
    std::string line = std::string("stop: ") + stop_reason_name(s.reason);
    char text[96];
    // The id is printed just for the two reasons that come from an entry of the break list, and
    // the access details further down just for a watchpoint; scripts reading the line must expect
    // these fields to be absent otherwise.
    if (s.reason == StopReason::breakpoint || s.reason == StopReason::watchpoint) {
        std::snprintf(text, sizeof text, " id=%d", s.id);
        line += text;
    }
    std::snprintf(text, sizeof text, " pc=%04X", s.pc);
    line += text;
    if (s.reason == StopReason::watchpoint) {
        std::snprintf(text, sizeof text, " %s addr=%04X value=%02X", s.write ? "write" : "read",
                      s.address, s.value);
        line += text;
    }
    if (const std::string label = dbg.symbol_label(s.pc); !label.empty())
        line += " label=" + label;
    tools::out_printf("%s\n", line.c_str());
}

void debug_print_symbol_problems(const std::string& path, const SymbolLoadReport& report) {
    for (const SymbolLoadReport::Problem& p : report.problems)
        std::fprintf(stderr, "quibel-headless: %s line %d: %s\n", path.c_str(), p.line,
                     p.text.c_str());
}

bool debug_run_until_stop(Context& ctx, double timeout) {
    Debugger& dbg = ctx.emu().debugger();
    // Without the resume, a machine already held would satisfy the condition below at once and
    // nothing would run.
    if (dbg.stopped())
        dbg.resume();
    return run_seconds(ctx, timeout, [&] { return dbg.stopped(); });
}

bool debug_finish_step(Context& ctx, double timeout) {
    Debugger& dbg = ctx.emu().debugger();
    // Unlike debug_run_until_stop, this must not resume: being stopped here means that the step
    // has already ended, and resuming would run past it.
    if (dbg.stopped())
        return true;
    return run_seconds(ctx, timeout, [&] { return dbg.stopped(); });
}

int debug_trace_begin(Context& ctx, const std::string& path, const TraceOptions& options) {
    // The path is checked before the trace is started, so a refused path returns its status with
    // the debugger untouched.
    if (int st = output_refused(ctx, path, "cannot write the trace " + path))
        return st;
    if (FileOutcome r = ctx.emu().debugger_trace_start(path, options); !r)
        return fail(STATUS_FAILED, "cannot write the trace " + path + ": " + file_reason(r));
    // The trace ends with the tool: its file is then complete, and why it
    // stopped early is told.
    static bool hooked = false; // the tool has one context
    // The exchange makes this true on the first successful start only, so several traces in one
    // run still add a single hook. The hook reads trace_path when it runs, not now, and so reports
    // on the last trace started.
    if (!std::exchange(hooked, true))
        ctx.exit_hooks.push_back([](Context& c) {
            Debugger& d = c.emu().debugger();
            if (c.trace_path.empty())
                return STATUS_OK;
            d.trace_stop();
            return debug_trace_outcome(d, c.trace_path);
        });
    // Set only after the start succeeded; the exit hook takes an empty path to mean that there is
    // no trace to stop.
    ctx.trace_path = path;
    return STATUS_OK;
}

std::string debug_trace_options_parse(const Debugger& dbg, std::string_view words,
                                      TraceOptions& options) {
    // Words are split at white space, so an expression inside range= or max= cannot contain any.
    // Options not named keep the caller's values, and words accepted before a bad one have already
    // taken effect.
    std::istringstream in{std::string(words)};
    for (std::string w; in >> w;) {
        if (w == "calls") {
            options.calls_only = true;
        } else if (w.rfind("range=", 0) == 0) {
            const std::string range = w.substr(6);
            const std::size_t dots = range.find("..");
            if (dots == std::string::npos)
                return "range= takes FIRST..LAST";
            if (std::string why = debug_address_parse(dbg, range.substr(0, dots), options.first);
                !why.empty())
                return why;
            if (std::string why = debug_address_parse(dbg, range.substr(dots + 2), options.last);
                !why.empty())
                return why;
        } else if (w.rfind("max=", 0) == 0) {
            const ExprValue v = dbg.eval(w.substr(4));
            if (!v.ok || v.value < 1 || v.value > 1 << 20)
                return "max= takes a size in MB from 1 to 1048576";
            // Widened before the shift from megabytes to bytes: the largest size, 1048576 MB, is 2
            // to the power 40 and would not fit in 32 bits.
            options.max_bytes = uint64_t(v.value) << 20;
        } else {
            return "the trace takes calls, range=FIRST..LAST or max=MB, not \"" + w + "\"";
        }
    }
    return {};
}

int debug_trace_outcome(const Debugger& dbg, const std::string& path) {
    if (dbg.trace_state() == TraceState::stopped_error)
        return fail(STATUS_FAILED,
                    "the trace " + path + " stopped: " + file_reason(dbg.trace_outcome()));
    if (dbg.trace_state() == TraceState::stopped_cap)
        std::fprintf(stderr, "quibel-headless: the trace %s stopped at its size cap\n",
                     path.c_str());
    return STATUS_OK;
}

void debug_rom_symbols_load(Context& ctx) {
    // With an error code, current_path returns an empty path on failure instead of throwing, so an
    // unreadable working directory does not end the tool here. A firmware folder that was set
    // replaces the default ones entirely.
    std::error_code ec;
    const std::vector<std::filesystem::path> folders =
        ctx.firmware_dir.empty()
            ? Emulator::firmware_default_folders(std::filesystem::current_path(ec))
            : std::vector<std::filesystem::path>{ctx.firmware_dir};
    rom_symbols_load(ctx.emu(), folders);
}

void debug_call(Debugger& dbg, uint16_t address) {
    DebugRegs r = dbg.regs();
    // Mirrors the CPU's CALL: the stack grows down and the low byte goes to the lower address.
    // With SP=0xF000 and PC=0x4123, 0x23 goes to 0xEFFE and 0x41 to 0xEFFF. The casts wrap at 64
    // KB, so SP=0 becomes 0xFFFE.
    r.sp = uint16_t(r.sp - 2);
    dbg.poke(r.sp, uint8_t(r.pc));
    dbg.poke(uint16_t(r.sp + 1), uint8_t(r.pc >> 8));
    r.pc = address;
    // A machine waiting in HALT would otherwise stay there instead of executing the routine. The
    // changes are made on a copy of the registers and take effect with regs_set.
    r.halted = false;
    dbg.regs_set(r);
}

} // namespace quibel::headless
