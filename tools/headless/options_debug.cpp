// The debugging options: symbols, breakpoints and watchpoints, the trace,
// registers and memory, loading and calling a binary, running to a stop.
#include <string>

#include "debug_commands.h"
#include "frontend/debug_files.h"
#include "headless.h"

namespace quibel::headless {

namespace {

// Brings the emulator's debugger to the command line, one step option per action. Most handlers
// pass their text to a debug_ parser that returns the reason of a refusal, or an empty string for
// success, and then apply the parsed value to the debugger of ctx.emu(). Bad text becomes a usage
// error, a file problem STATUS_FAILED and a missed stop STATUS_TIMEOUT. The debugger is the state
// the options share: addresses become numbers when an option runs, so symbols have to be loaded
// before the options that name them.
int check_until_break(ArgList args) {
    if (args[0] != "--timeout")
        return usage_error("--until-break must be followed by --timeout S");
    double s;
    return parse_seconds("--timeout", args[1], s) ? STATUS_OK : STATUS_USAGE;
}

int check_path(ArgList args) {
    // For --load-bin the argument is FILE@ADDR, so this catches just a wholly empty one;
    // opt_load_bin looks for the two halves.
    return args[0].empty() ? usage_error("an empty file name") : STATUS_OK;
}

// Puts the option's name before the reason, as in "--poke: needs ADDR,BYTES", and returns the
// usage status for the caller to pass on.
int bad_argument(const char* option, const std::string& why) {
    return usage_error(std::string(option) + ": " + why);
}

int opt_symbols(Context& ctx, ArgList args) {
    SymbolLoadReport report;
    if (FileOutcome r = debugger_symbols_load_file(ctx.emu().debugger(), args[0], &report); !r)
        return fail(STATUS_FAILED, "cannot read the symbols " + args[0] + ": " + file_reason(r));
    // A file that was read can still hold lines with problems: they are printed from the report,
    // and the option succeeds all the same.
    debug_print_symbol_problems(args[0], report);
    return STATUS_OK;
}

int opt_break(Context& ctx, ArgList args) {
    Debugger& dbg = ctx.emu().debugger();
    BreakSpec spec;
    // Parsing fills spec without adding a breakpoint, so a refused text leaves the list as it was.
    if (std::string why = debug_break_parse(dbg, args[0], spec); !why.empty())
        return bad_argument("--break", why);
    // A spec that parsed well can still be refused when it is added, hence the second test.
    if (std::string why = debug_break_add(dbg, spec); !why.empty())
        return bad_argument("--break", why);
    return STATUS_OK;
}

// Differs from opt_break in the parser alone: a watchpoint is also a BreakSpec and is added by the
// same function.
int opt_watch(Context& ctx, ArgList args) {
    Debugger& dbg = ctx.emu().debugger();
    BreakSpec spec;
    if (std::string why = debug_watch_parse(dbg, args[0], spec); !why.empty())
        return bad_argument("--watch", why);
    if (std::string why = debug_break_add(dbg, spec); !why.empty())
        return bad_argument("--watch", why);
    return STATUS_OK;
}

int opt_break_on(Context& ctx, ArgList args) {
    if (std::string why = debug_break_on(ctx.emu().debugger(), args[0]); !why.empty())
        return bad_argument("--break-on", why);
    return STATUS_OK;
}

int opt_trace(Context& ctx, ArgList args) {
    // Uses the default trace options; the status of debug_trace_begin is returned as it is.
    return debug_trace_begin(ctx, args[0], TraceOptions{});
}

int opt_regs(Context& ctx, ArgList) {
    debug_print_regs(ctx.emu().debugger());
    return STATUS_OK;
}

int opt_peek(Context& ctx, ArgList args) {
    const Debugger& dbg = ctx.emu().debugger();
    uint16_t address = 0;
    // The documented default: an address without LEN prints one byte.
    uint32_t len = 1;
    if (std::string why = debug_range_parse(dbg, args[0], address, len); !why.empty())
        return bad_argument("--peek", why);
    debug_print_memory(dbg, address, len);
    return STATUS_OK;
}

int opt_poke(Context& ctx, ArgList args) {
    Debugger& dbg = ctx.emu().debugger();
    const std::string& text = args[0];
    // Splits at the first comma, so further commas stay in the bytes part: "0x4000,3E,01" gives
    // "0x4000" and "3E,01".
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return bad_argument("--poke", "needs ADDR,BYTES");
    uint16_t address = 0;
    if (std::string why = debug_address_parse(dbg, text.substr(0, comma), address); !why.empty())
        return bad_argument("--poke", why);
    // All the bytes are parsed before the first is stored, so a bad argument changes no memory.
    std::vector<uint8_t> bytes;
    if (std::string why = debug_bytes_parse(text.substr(comma + 1), bytes); !why.empty())
        return bad_argument("--poke", why);
    dbg.load_bytes(address, bytes);
    return STATUS_OK;
}

int opt_load_bin(Context& ctx, ArgList args) {
    Debugger& dbg = ctx.emu().debugger();
    const std::string& text = args[0];
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0)
        return bad_argument("--load-bin", "needs FILE@ADDR");
    uint16_t address = 0;
    // The address is settled before the file is opened, so a bad one is a usage error whatever the
    // file holds.
    if (std::string why = debug_address_parse(dbg, text.substr(at + 1), address); !why.empty())
        return bad_argument("--load-bin", why);
    const std::string path = text.substr(0, at);
    if (FileOutcome r = debugger_load_binary(dbg, path, address); !r)
        return fail(STATUS_FAILED, "cannot load " + path + ": " + file_reason(r));
    return STATUS_OK;
}

// Shared by --call and --jump; `option` serves the error message only.
int jump_to(Context& ctx, ArgList args, const char* option, bool call) {
    Debugger& dbg = ctx.emu().debugger();
    uint16_t address = 0;
    if (std::string why = debug_address_parse(dbg, args[0], address); !why.empty())
        return bad_argument(option, why);
    // A call leaves a return address on the stack for a later RET; a jump replaces PC and nothing
    // else.
    if (call)
        debug_call(dbg, address);
    else
        dbg.reg_set("PC", address);
    return STATUS_OK;
}

int opt_call(Context& ctx, ArgList args) {
    return jump_to(ctx, args, "--call", true);
}

int opt_jump(Context& ctx, ArgList args) {
    return jump_to(ctx, args, "--jump", false);
}

int opt_until_break(Context& ctx, ArgList args) {
    double timeout;
    // args[0] is the word --timeout, which check_until_break tests; the number is args[1].
    if (!parse_seconds("--timeout", args[1], timeout))
        return STATUS_USAGE;
    // False means the time ran out first. The stop is printed only when there was one.
    if (!debug_run_until_stop(ctx, timeout))
        return fail(STATUS_TIMEOUT,
                    "the debugger did not stop within " + args[1] + " emulated seconds");
    debug_print_stop(ctx.emu().debugger());
    return STATUS_OK;
}

// Address and range options have no check function: their parsers need the debugger, and a check
// gets the arguments alone.
const OptionRegistrar registrars[] = {
    OptionRegistrar{{"--symbols", 1, "FILE",
                     "load symbols (z88dk map, pasmo/sjasmplus output, ADDR NAME list)",
                     OptionKind::step, opt_symbols, check_path}},
    OptionRegistrar{{"--break", 1, "ADDR[,COND][,hits=N]",
                     "stop before the instruction at ADDR (an expression: 0x4000, main+3)",
                     OptionKind::step, opt_break}},
    OptionRegistrar{{"--watch", 1, "RANGE[:r|w|rw][,COND][,hits=N]",
                     "stop on memory accesses in RANGE (A or A..B; port:RANGE for I/O)",
                     OptionKind::step, opt_watch}},
    OptionRegistrar{{"--break-on", 1, "EVENTS",
                     "stop on events: irq, nmi, halt, trap, opcode=XX[YY] (comma-separated)",
                     OptionKind::step, opt_break_on}},
    OptionRegistrar{{"--trace", 1, "FILE", "write one line per instruction executed to FILE",
                     OptionKind::step, opt_trace, check_path}},
    OptionRegistrar{
        {"--regs", 0, "", "print the Z80 registers on one line", OptionKind::step, opt_regs}},
    OptionRegistrar{{"--peek", 1, "ADDR[,LEN]", "print LEN bytes of memory (default 1)",
                     OptionKind::step, opt_peek}},
    OptionRegistrar{{"--poke", 1, "ADDR,BYTES", "write hex bytes from ADDR (the ROM included)",
                     OptionKind::step, opt_poke}},
    OptionRegistrar{{"--load-bin", 1, "FILE@ADDR", "load a binary file's bytes from ADDR",
                     OptionKind::step, opt_load_bin, check_path}},
    OptionRegistrar{{"--call", 1, "ADDR", "push PC and jump to ADDR (a RET comes back)",
                     OptionKind::step, opt_call}},
    OptionRegistrar{{"--jump", 1, "ADDR", "set PC to ADDR", OptionKind::step, opt_jump}},
    OptionRegistrar{{"--until-break", 2, "--timeout S",
                     "run until the debugger stops; exit status 3 after S emulated seconds",
                     OptionKind::step, opt_until_break, check_until_break}},
};

} // namespace

} // namespace quibel::headless
