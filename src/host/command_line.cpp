/*
 * Turns the program's arguments into a CommandLine and supplies the help text. The parser walks
 * the arguments once and stops at the first error, which it leaves as a single line in the result.
 * It applies nothing itself: options that were not given stay empty, so the caller can tell them
 * from chosen ones.
 */
#include "host/command_line.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace quibel {

namespace {

// The value of `text` among the accepted spellings; none when it is not one.
template <class E>
std::optional<E> choice(const std::string& text,
                        std::initializer_list<std::pair<const char*, E>> accepted) {
    // The match is exact, case included: "FR" is not "fr".
    for (const auto& [spelling, value] : accepted)
        if (text == spelling)
            return value;
    return std::nullopt;
}

} // namespace

CommandLine command_line_parse(const std::vector<std::string>& args) {
    CommandLine cl;
    bool options_done = false;
    for (size_t i = 0; i < args.size() && cl.error.empty(); ++i) {
        std::string arg = args[i];
        // A lone "-" counts as a file name, and so does whatever follows "--", which lets a file
        // name begin with a dash.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!cl.file.empty()) {
                cl.error = "one file at most: \"" + cl.file + "\" and \"" + arg + "\"";
                break;
            }
            cl.file = arg;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        // Only long options are split: "--rom=1.1" becomes "--rom" with the value "1.1", while
        // "-h=1" stays whole and ends as an unknown option.
        if (const size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        // Gives the value found after '=', or else consumes the next argument by advancing the
        // loop's own index. That argument is taken whatever it looks like, so "--ram --help" fails
        // on the value "--help". On false the error is already set and the caller only has to
        // leave the loop.
        auto take_value = [&]() -> bool {
            if (has_value)
                return true;
            if (i + 1 >= args.size()) {
                cl.error = arg + " needs a value; see --help";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "--fullscreen") {
            cl.fullscreen = true;
        } else if (arg == "--language") {
            if (!take_value())
                break;
            // A repeated option overwrites the earlier choice, so the last one counts.
            cl.language =
                choice<Language>(value, {{"fr", Language::french}, {"en", Language::english}});
            if (!cl.language)
                cl.error = "--language takes fr or en, not \"" + value + "\"";
        } else if (arg == "--rom") {
            if (!take_value())
                break;
            // The digits 0, 1 and 2 are accepted as well, though the error text names only the
            // three main spellings.
            cl.basic_rom = choice<BasicRom>(value, {{"1.0", BasicRom::basic_10},
                                                    {"0", BasicRom::basic_10},
                                                    {"1.1", BasicRom::basic_11},
                                                    {"1", BasicRom::basic_11},
                                                    {"user", BasicRom::user},
                                                    {"2", BasicRom::user}});
            if (!cl.basic_rom)
                cl.error = "--rom takes 1.0, 1.1 or user, not \"" + value + "\"";
        } else if (arg == "--ram") {
            if (!take_value())
                break;
            // The figure is the total, the machine's own 16 KB included: 48 selects the 32 KB
            // expansion.
            cl.ram_expansion = choice<RamExpansion>(value, {{"16", RamExpansion::none},
                                                            {"32", RamExpansion::plus_16k},
                                                            {"48", RamExpansion::plus_32k}});
            if (!cl.ram_expansion)
                cl.error = "--ram takes 16, 32 or 48 (KB), not \"" + value + "\"";
        } else {
            cl.error = "unknown option \"" + arg + "\"; see --help";
        }
        // Checked after the option was recognised, so "--help=yes" leaves both help and error set.
        // The test for an empty error keeps an earlier message from being replaced.
        if (has_value && cl.error.empty() &&
            (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--fullscreen"))
            cl.error = arg + " takes no value";
    }
    return cl;
}

std::string command_line_help() {
    // The option values are listed by hand here and must follow the spellings accepted by the
    // parser.
    return "Usage: quibel [OPTIONS] [FILE]\n"
           "Emulator of the Philips/Radiola/Schneider VG5000µ.\n"
           "\n"
           "FILE is opened as File > Open does: a tape (.k7, started by itself\n"
           "unless the option is off), a snapshot (.mrx), an SD card image (.sd),\n"
           "or a BASIC listing (.bas, .txt) typed into the machine.\n"
           "\n"
           "Options:\n"
           "  --help             print this help and exit\n"
           "  --version          print the version and exit\n"
           "  --fullscreen       start in full screen\n"
           "  --language fr|en   language of the interface\n"
           "  --rom 1.0|1.1|user BASIC 1.0, BASIC 1.1 or the user ROM quibel.rom\n"
           "  --ram 16|32|48     RAM in KB: 16, 16 + 16 or 16 + 32\n"
           "\n"
           "--language, --rom and --ram change the options as the Options\n"
           "dialog does; they are kept in the settings.\n";
}

} // namespace quibel
