// quibel-tape: K7 images, WAV recordings and BASIC listings converted on
// the command line. Exit status: 0 done, 1 bad data (or a file that could
// not be read or written), 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "checked_output.h"
#include "core/charset_text.h"
#include "frontend/basic_listing.h"
#include "frontend/output_check.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "host/file_reason.h"
#include "host/ui_text.h"
#include "quibel_version.h"

namespace {

using namespace quibel;
using tools::out_printf;
using tools::out_write;

// Picks one command from the first argument and runs it from start to end: split the options,
// refuse a bad output path, read, convert, then write a file or print. The helpers that can fail
// print the reason on standard error and return a non-zero exit status, which the commands pass
// up; zero means go on. TapeSource carries the tape's bytes, and the list of those that could not
// be decoded, from reading to the listing and the final verdict. Standard output goes through the
// tools functions, and main asks them at the end whether it was really written.
constexpr int EXIT_OK = 0;
constexpr int EXIT_DATA = 1;
constexpr int EXIT_USAGE = 2;

// The limits in this text are typed by hand: they have to follow WAV_MIN_RATE, WAV_MAX_RATE and
// WAV_MIN_RATE_FAST when those change.
const char* const USAGE =
    "Usage: quibel-tape COMMAND ARGUMENTS\n"
    "  list FILE                      recordings of a .k7 image or .wav recording\n"
    "  wav2k7 IN.wav OUT.k7 [--channel N]\n"
    "                                 decode a recording (N from 0; default the loudest)\n"
    "  k72wav IN.k7 OUT.wav [--rate HZ] [--bits 8|16] [--speed 1200|2400]\n"
    "                                 the signal BASIC writes (default 44100 Hz, 16 bits,\n"
    "                                 1200 bit/s); HZ from 8000 to 96000, and from 16000\n"
    "                                 at 2400 bit/s\n"
    "  basic IN.k7 [NAME] [--compact] listing of the BASIC recordings (or the one named),\n"
    "                                 laid out as LIST shows it (--compact: no blank\n"
    "                                 before line numbers, \"GOTO10\")\n"
    "  bas2k7 IN.bas OUT.k7 NAME [--run LINE]\n"
    "                                 a BASIC recording of a listing, appended to OUT.k7;\n"
    "                                 with --run, CLOAD runs it from LINE once loaded\n"
    "  --help, --version              this help; the version\n"
    "A file named .wav must be a WAV recording. No command writes over one of the\n"
    "files it reads, and K7 bytes never go into a WAV file.\n"
    "Exit status: 0 done, 1 bad data (damaged or empty recordings, a file that\n"
    "cannot be read or written, standard output that cannot be written), 2 bad usage.\n";

// Reason and help go to standard error, so they do not mix with a listing sent to a file.
int usage(const std::string& why) {
    std::fprintf(stderr, "quibel-tape: %s\n%s", why.c_str(), USAGE);
    return EXIT_USAGE;
}

int data_error(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "quibel-tape: %s: %s\n", file.c_str(), why.c_str());
    return EXIT_DATA;
}

// The reason of a failed read or write: the file layer's when it gave one.
int file_error(const std::string& file, WavError e, const FileOutcome& why) {
    // An outcome that tests false is a failure of the file layer. When it tests true, the file was
    // reached and the WavError tells what is wrong with it.
    return data_error(file, !why ? file_reason_text(why, UI_LANGUAGE_ENGLISH) : wav_error_text(e));
}

// For the output checks, which give no WavError.
int file_error(const std::string& file, const FileOutcome& why) {
    return data_error(file, file_reason_text(why, UI_LANGUAGE_ENGLISH));
}

// Accepts a whole decimal number from lo to hi. `out` is written only on success, so a caller's
// default survives a refusal.
bool parse_number(const std::string& text, long lo, long hi, long& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so an old error would otherwise refuse
    // a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "12x" leaves `end` at the x, an empty text has no digits, and a number too large for long
    // sets errno: all three are refused, like a value out of range.
    if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Options among the positional arguments: "--name value" pairs, and the
// switches named in `flags`, which take no value.
struct Options {
    std::vector<std::string> positional;
    // Keeps repeated options in their order. The commands apply them one after the other, so the
    // last one wins: --rate 8000 --rate 44100 gives 44100.
    std::vector<std::pair<std::string, std::string>> named;
};

// Separates the arguments without judging the names: an unknown option is stored as a pair, and
// the command refuses it. On failure `why` holds the reason and `o` may be partly filled.
bool split_options(const std::vector<std::string>& args, Options& o, std::string& why,
                   std::initializer_list<std::string_view> flags = {}) {
    for (size_t i = 0; i < args.size(); ++i) {
        // A lone "--" and words with a single dash count as positional arguments.
        if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
            bool flag = false;
            for (std::string_view f : flags)
                flag = flag || args[i] == f;
            // Switches are settled before a value is asked for, so --compact can be the last
            // argument and does not swallow a file name.
            if (flag) {
                o.named.emplace_back(args[i], "");
                continue;
            }
            if (i + 1 >= args.size()) {
                why = args[i] + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like: in "--rate --bits", the rate
            // is "--bits", which parse_number refuses later.
            o.named.emplace_back(args[i], args[i + 1]);
            ++i;
        } else {
            o.positional.push_back(args[i]);
        }
    }
    return true;
}

// Judges the extension alone, in any case: "OUT.WAV" is true.
bool named_wav(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(uint8_t(c)));
    return ext == ".wav";
}

// Refuses an output that is one of the inputs, and (for K7 bytes) one that
// holds a WAV recording.
int output_refused(const std::string& output, std::initializer_list<std::string> inputs, bool k7) {
    // Each input is compared before anything is written, since writing over an input would destroy
    // what is being converted.
    for (const std::string& in : inputs)
        if (FileOutcome r = output_check_inputs(output, std::filesystem::path(in)); !r)
            return file_error(output, r);
    // k72wav passes false, because its output is itself a WAV file and may replace an older one.
    if (k7)
        if (FileOutcome r = output_check_k7(output); !r)
            return file_error(output, r);
    return EXIT_OK;
}

// A tape file as K7 bytes, with the one verdict every command gives on it.
int read_source(const std::string& path, TapeSource& src, int32_t channel = -1) {
    FileOutcome why;
    const WavError e = tape_source_read(path, src, channel, &why);
    if (e != WavError::none)
        return file_error(path, e, why);
    // The reader found no WAV content although the name promises it; without this test the bytes
    // would be taken for a K7 image.
    if (!src.from_wav && named_wav(path))
        return data_error(path, wav_error_text(WavError::not_wav));
    // Concerns recordings only: an empty K7 image passes here and is refused later for having no
    // recording.
    if (src.from_wav && src.bytes.empty())
        return data_error(path, "no tape signal found");
    return EXIT_OK;
}

// What is wrong with the recordings of a tape; empty when nothing is.
std::string tape_problem(const TapeSource& src, const std::vector<TapeRecording>& recs) {
    // Tested first, since the loop below finds no fault in an empty list.
    if (recs.empty())
        return "no recording found";
    // An undecodable byte counts as damage even when it falls outside the recordings and each of
    // them is ok.
    bool damaged = !src.bad.empty();
    for (const TapeRecording& r : recs)
        damaged = damaged || r.state != RecordingState::ok;
    return damaged ? "some recordings are damaged" : "";
}

// Counts characters by leaving out UTF-8 continuation bytes, whose top bits are 10. "é" is C3 A9:
// C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so the length is 1.
size_t utf8_length(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

void print_recordings(const TapeSource& src, const std::vector<TapeRecording>& recs) {
    // A K7 image has no format or blocks to show. The byte count comes from src.bytes, since
    // cmd_wav2k7 moves the decoder's own copy away.
    if (src.from_wav) {
        const WavView& w = src.wav.format;
        out_printf("WAV %d Hz, %d-bit%s, %d channel%s (channel %d decoded): %zu bytes in %zu "
                   "blocks, %zu undecodable\n",
                   w.rate, w.bits, w.is_float ? " float" : "", w.channels,
                   w.channels > 1 ? "s" : "", src.wav.channel, src.bytes.size(),
                   src.wav.decoded.blocks.size(), src.bad.size());
        for (const DecodedBlock& b : src.wav.decoded.blocks)
            out_printf("  block at %.2f s: %d bytes at %.0f bit/s%s\n", b.start_seconds,
                       b.byte_count, b.bit_rate, b.inverted ? ", inverted" : "");
    }
    // These widths match the rows below: 0x and two digits fill the four columns of "type", and
    // the name is padded to K7_NAME_LENGTH.
    out_printf("%8s  %-4s  %-6s  %6s  %s\n", "offset", "type", "name", "length", "state");
    for (const TapeRecording& r : recs) {
        // Padded by characters: an accented letter is two bytes of UTF-8.
        std::string name = machine_text(r.name);
        for (size_t shown = utf8_length(name); shown < size_t(K7_NAME_LENGTH); ++shown)
            name.push_back(' ');
        out_printf("%8d  0x%02x  %s  %6u  %s", r.offset, r.type, name.c_str(), unsigned(r.length),
                   recording_state_name(r.state));
        if (!r.bad.empty()) {
            // Shows at most 16 positions: with 20 bad bytes, 16 are printed, then "and 4 more".
            out_printf(" at");
            for (size_t i = 0; i < r.bad.size() && i < 16; ++i)
                out_printf(" %d", r.bad[i]);
            if (r.bad.size() > 16)
                out_printf(" and %zu more", r.bad.size() - 16);
        }
        // Empty when the recording does not start by itself. The row is still open here; the line
        // end comes last.
        if (!r.run_line.empty())
            out_printf(", runs from line %s", machine_text(r.run_line).c_str());
        out_printf("\n");
    }
}

int cmd_list(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage("list takes one file");
    TapeSource src;
    if (int st = read_source(args[0], src))
        return st;
    const auto recs = tape_recordings(src.bytes, src.bad);
    // The table is printed before the verdict, so a damaged tape is still listed although the exit
    // status is 1.
    print_recordings(src, recs);
    if (const std::string problem = tape_problem(src, recs); !problem.empty())
        return data_error(args[0], problem);
    return EXIT_OK;
}

int cmd_wav2k7(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    if (!split_options(args, o, why))
        return usage(why);
    if (o.positional.size() != 2)
        return usage("wav2k7 takes IN.wav OUT.k7");
    // -1 stands for no --channel, which leaves the choice to the decoder.
    long channel = -1;
    for (const auto& [name, value] : o.named) {
        // A wrong name is refused before its value is parsed, so `channel` changes for --channel
        // only.
        if (name != "--channel" || !parse_number(value, 0, WAV_MAX_CHANNELS - 1, channel))
            return usage("wav2k7: bad option " + name + " " + value);
    }
    const std::string& in = o.positional[0];
    const std::string& out = o.positional[1];
    // Checked before decoding, so a refused output costs no work and is left as it was.
    if (int st = output_refused(out, {in}, true))
        return st;
    FileOutcome file_why;
    TapeSource src;
    // Goes straight to the WAV decoder, because read_source would take a K7 image as input too.
    WavError e = tape_wav_decode_file(in, int32_t(channel), src.wav, {}, &file_why);
    if (e != WavError::none)
        return file_error(in, e, file_why);
    // read_source is not used here, so the fields that print_recordings and tape_problem read are
    // filled by hand. The moves empty the decoder's two lists, but its blocks stay for printing.
    src.from_wav = true;
    src.bytes = std::move(src.wav.decoded.bytes);
    src.bad = std::move(src.wav.decoded.bad);
    // Stops before the write, so a recording without signal does not produce an empty image.
    if (src.bytes.empty())
        return data_error(in, "no tape signal found");
    e = tape_file_write(out, src.bytes, &file_why);
    if (e != WavError::none)
        return file_error(out, e, file_why);
    const auto recs = tape_recordings(src.bytes, src.bad);
    print_recordings(src, recs);
    // The image is already written and stays: damaged recordings give status 1 and a message that
    // begins with "written, but".
    if (const std::string problem = tape_problem(src, recs); !problem.empty())
        return data_error(in, "written, but " + problem);
    return EXIT_OK;
}

int cmd_k72wav(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    if (!split_options(args, o, why))
        return usage(why);
    if (o.positional.size() != 2)
        return usage("k72wav takes IN.k7 OUT.wav");
    // Its initial values are the defaults for the options that are not given.
    WavExportOptions opt;
    for (const auto& [name, value] : o.named) {
        long v = 0;
        if (name == "--rate") {
            // --rate has a branch of its own so that the message can give the limits.
            if (!parse_number(value, WAV_MIN_RATE, WAV_MAX_RATE, v))
                return usage("k72wav: bad option --rate " + value + ": the rate is " +
                             std::to_string(WAV_MIN_RATE) + " to " + std::to_string(WAV_MAX_RATE) +
                             " Hz");
            opt.rate = int32_t(v);
        } else if (name == "--bits" && parse_number(value, 8, 16, v) && (v == 8 || v == 16)) {
            // v is exactly 8 or 16 here: 12 lies within the bounds given to parse_number but fails
            // the comparison and ends in the last branch.
            opt.bits = int32_t(v);
        } else if (name == "--speed" && parse_number(value, 1200, 2400, v) &&
                   (v == 1200 || v == 2400)) {
            opt.speed = v == 2400 ? TapeSpeed::fast : TapeSpeed::slow;
        } else {
            // Reached by unknown names and also by --bits or --speed with a bad value.
            return usage("k72wav: bad option " + name + " " + value);
        }
    }
    // Tested after the loop because rate and speed may come in either order. A rate of 8000 is
    // valid alone but too low with --speed 2400.
    if (opt.speed == TapeSpeed::fast && opt.rate < WAV_MIN_RATE_FAST)
        return usage(std::string("k72wav: --rate ") + std::to_string(opt.rate) + ": " +
                     wav_error_text(WavError::rate_too_low_for_speed));
    const std::string& in = o.positional[0];
    const std::string& out = o.positional[1];
    if (int st = output_refused(out, {in}, false))
        return st;
    std::vector<uint8_t> k7;
    FileOutcome file_why;
    WavError e = tape_file_read(in, k7, K7_MAX_FILE_SIZE, &file_why);
    if (e != WavError::none)
        return file_error(in, e, file_why);
    // Refused before the export, so no WAV file is made from an empty tape.
    if (k7.empty())
        return data_error(in, "the tape is empty");
    e = tape_wav_export(k7, opt, out, &file_why);
    if (e != WavError::none)
        return file_error(out, e, file_why);
    return EXIT_OK;
}

int cmd_basic(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    // Naming --compact as a switch keeps "basic --compact IN.k7" from taking IN.k7 as its value.
    if (!split_options(args, o, why, {"--compact"}))
        return usage(why);
    BasicLayout layout = BasicLayout::list;
    for (const auto& [name, value] : o.named) {
        // split_options also stores unknown names, so anything but the switch is refused here.
        if (name != "--compact")
            return usage("basic: bad option " + name);
        layout = BasicLayout::compact;
    }
    const std::vector<std::string>& pos = o.positional;
    if (pos.empty() || pos.size() > 2)
        return usage("basic takes IN.k7 [NAME]");
    TapeSource src;
    if (int st = read_source(pos[0], src))
        return st;
    // Holds pointers into recs, which must stay unchanged while they are in use.
    std::vector<const TapeRecording*> chosen;
    const auto recs = tape_recordings(src.bytes, src.bad);
    // A name matches either as the bytes on the tape or as the text the list command shows.
    // Several recordings may share a name, and all of them are taken.
    for (const TapeRecording& r : recs)
        if (r.type == K7_TYPE_BASIC &&
            (pos.size() < 2 || r.name == pos[1] || machine_text(r.name) == pos[1]))
            chosen.push_back(&r);
    if (chosen.empty())
        return data_error(pos[0], pos.size() < 2 ? "no BASIC recording"
                                                 : "no BASIC recording named \"" +
                                                       machine_text(pos[1]) + "\"");
    int status = EXIT_OK;
    for (const TapeRecording* r : chosen) {
        const std::string name = machine_text(r->name);
        // Titles separate several listings, with a blank line before each but the first. A single
        // listing is printed without a title, so it can be redirected to a file.
        if (chosen.size() > 1)
            out_printf("%s--- %s ---\n", r == chosen.front() ? "" : "\n", name.c_str());
        // Goes to standard error so that it does not become a line of the listing.
        if (!r->run_line.empty())
            std::fprintf(stderr,
                         "quibel-tape: %s: recording \"%s\" runs from line %s once loaded\n",
                         pos[0].c_str(), name.c_str(), machine_text(r->run_line).c_str());
        bool complete = false;
        const std::string text = basic_detokenize(recording_data(src.bytes, *r), &complete, layout);
        out_write(text);
        // The text that could be decoded is already printed. The loop goes on to the other
        // recordings, and one failure is enough for EXIT_DATA. A program that stops short is
        // reported in place of the recording's state.
        if (r->state != RecordingState::ok || !complete) {
            data_error(pos[0],
                       "recording \"" + name + "\": " +
                           (complete ? recording_state_name(r->state) : "the program stops short"));
            status = EXIT_DATA;
        }
    }
    return status;
}

// Whether the stored program (as basic_tokenize makes it, from
// BASIC_PROGRAM_START) holds line `n`: each line's link leads to the next.
bool program_has_line(const std::vector<uint8_t>& program, uint16_t n) {
    // An offset into `program`, while the links in it are absolute addresses from
    // BASIC_PROGRAM_START.
    size_t pos = 0;
    // A line begins with four bytes, the link and the line number, which must all be there before
    // they are read.
    while (pos + 4 <= program.size()) {
        // Low byte first: 10 4A in hexadecimal gives 0x4A10.
        const unsigned link = unsigned(program[pos] | program[pos + 1] << 8);
        // A zero link ends the program. Any other must lead past the four bytes just read, so pos
        // grows at each turn and the loop ends even on damaged links.
        if (link == 0 || link < BASIC_PROGRAM_START + pos + 4)
            return false;
        if ((program[pos + 2] | program[pos + 3] << 8) == n)
            return true;
        // Turns the address back into an offset: BASIC_PROGRAM_START + 12 gives 12. A link past
        // the end stops the loop.
        pos = link - BASIC_PROGRAM_START;
    }
    return false;
}

int cmd_bas2k7(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    if (!split_options(args, o, why))
        return usage(why);
    if (o.positional.size() != 3)
        return usage("bas2k7 takes IN.bas OUT.k7 NAME");
    long run_line = -1;
    for (const auto& [name, value] : o.named)
        if (name != "--run" || !parse_number(value, 0, BASIC_MAX_LINE_NUMBER, run_line))
            return usage("bas2k7: bad option " + name + " " + value +
                         (name == "--run" ? ": a line number from 0 to 65529" : ""));
    const std::string& in = o.positional[0];
    const std::string& out = o.positional[1];
    const std::string& name = o.positional[2];
    // Counts bytes, which equal characters once the loop below has refused everything outside
    // ASCII.
    if (name.size() > size_t(K7_NAME_LENGTH))
        return usage("bas2k7: the name has at most six characters");
    // Accepts 0x20 to 0x7E. The cast keeps bytes from 0x80 up from being negative where char is
    // signed.
    for (char c : name)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F)
            return usage("bas2k7: the name takes printable ASCII characters only");
    if (int st = output_refused(out, {in}, true))
        return st;
    std::vector<uint8_t> text;
    FileOutcome file_why;
    WavError e = tape_file_read(in, text, K7_MAX_FILE_SIZE, &file_why);
    if (e != WavError::none)
        return file_error(in, e, file_why);
    std::vector<uint8_t> program;
    // The view points into `text` and copies nothing, so `text` must live through the call.
    const BasicProblem p = basic_tokenize(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), program);
    if (p.error != BasicError::none)
        return data_error(in + ":" + std::to_string(p.line) + ":" + std::to_string(p.column),
                          basic_error_text(p.error));
    // Two zeros alone end an empty program.
    if (program.size() <= 2)
        return data_error(in, "the listing holds no program line");
    // RUN from a line that is not there stops at "undefined line".
    if (run_line >= 0 && !program_has_line(program, uint16_t(run_line)))
        return data_error(in,
                          "the program has no line " + std::to_string(run_line) + " to run from");
    // Appended to the image when there is one.
    std::vector<uint8_t> tape;
    // A missing file is the one failure accepted: `tape` then stays empty, and the image will hold
    // the new recording alone. Any other must stop here, because the write below replaces the
    // whole file and would lose the recordings in it.
    e = tape_file_read(out, tape, K7_MAX_FILE_SIZE, &file_why);
    if (e != WavError::none && file_why.error != FileError::missing)
        return file_error(out, e, file_why);
    const std::vector<uint8_t> rec =
        tape_make_recording(K7_TYPE_BASIC, name, BASIC_PROGRAM_START, program, int32_t(run_line));
    // The old bytes come first, so existing recordings keep their offsets.
    tape.insert(tape.end(), rec.begin(), rec.end());
    e = tape_file_write(out, tape, &file_why);
    if (e != WavError::none)
        return file_error(out, e, file_why);
    return EXIT_OK;
}

int run_command(std::string_view cmd, const std::vector<std::string>& args) {
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        // Help that was asked for goes to standard output with status 0, unlike usage(), which
        // reports an error.
        out_write(USAGE);
        return EXIT_OK;
    }
    if (cmd == "--version") {
        out_printf("quibel-tape %s\n", QUIBEL_VERSION);
        return EXIT_OK;
    }
    if (cmd == "list")
        return cmd_list(args);
    if (cmd == "wav2k7")
        return cmd_wav2k7(args);
    if (cmd == "k72wav")
        return cmd_k72wav(args);
    if (cmd == "basic")
        return cmd_basic(args);
    if (cmd == "bas2k7")
        return cmd_bas2k7(args);
    return usage("unknown command \"" + std::string(cmd) + "\"");
}

} // namespace

int main(int argc, char** argv) {
    // Makes sure argv[1] exists. With a command and nothing after it, the range passed below is
    // empty.
    if (argc < 2)
        return usage("no command");
    int status = run_command(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    // What was printed must have reached its file.
    if (const std::string why = tools::out_finish(); !why.empty()) {
        std::fprintf(stderr, "quibel-tape: standard output cannot be written: %s\n", why.c_str());
        // The command's own failure is kept: bad usage stays 2, and only a success turns into 1.
        if (status == EXIT_OK)
            status = EXIT_DATA;
    }
    return status;
}
