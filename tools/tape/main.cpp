// quibel-tape: K7 images, WAV recordings and BASIC listings converted on
// the command line. Exit status: 0 done, 1 bad data, 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "peripherals/basic_listing.h"
#include "peripherals/tape_records.h"
#include "peripherals/tape_wav.h"
#include "quibel_version.h"

namespace {

using namespace quibel;

constexpr int EXIT_OK = 0;
constexpr int EXIT_DATA = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "Usage: quibel-tape COMMAND ARGUMENTS\n"
    "  list FILE                      recordings of a .k7 image or .wav recording\n"
    "  wav2k7 IN.wav OUT.k7 [--channel N]\n"
    "                                 decode a recording (N from 0; default the loudest)\n"
    "  k72wav IN.k7 OUT.wav [--rate HZ] [--bits 8|16] [--speed 1200|2400]\n"
    "                                 the signal BASIC writes (44100 Hz, 16 bits, 1200 bit/s)\n"
    "  basic IN.k7 [NAME]             listing of the BASIC recordings (or the one named)\n"
    "  bas2k7 IN.bas OUT.k7 NAME      a BASIC recording of a listing, appended to OUT.k7\n"
    "  --help, --version              this help; the version\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

int usage(const std::string& why) {
    std::fprintf(stderr, "quibel-tape: %s\n%s", why.c_str(), USAGE);
    return EXIT_USAGE;
}

int data_error(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "quibel-tape: %s: %s\n", file.c_str(), why.c_str());
    return EXIT_DATA;
}

bool parse_number(const std::string& text, long lo, long hi, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Options after the positional arguments: "--name value" pairs.
struct Options {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> named;
};

bool split_options(const std::vector<std::string>& args, Options& o, std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
            if (i + 1 >= args.size()) {
                why = args[i] + " needs a value";
                return false;
            }
            o.named.emplace_back(args[i], args[i + 1]);
            ++i;
        } else {
            o.positional.push_back(args[i]);
        }
    }
    return true;
}

std::string printable_name(const std::string& name) {
    std::string out;
    for (char c : name)
        out.push_back(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F ? c : '?');
    return out;
}

int read_source(const std::string& path, TapeSource& src, int32_t channel = -1) {
    const WavError e = tape_source_read(path, src, channel);
    if (e != WavError::none)
        return data_error(path, wav_error_text(e));
    return EXIT_OK;
}

void print_recordings(const TapeSource& src, const std::vector<TapeRecording>& recs) {
    if (src.from_wav) {
        const WavView& w = src.wav.format;
        std::printf("WAV %d Hz, %d-bit%s, %d channel%s (channel %d decoded): %zu bytes in %zu "
                    "blocks, %zu undecodable\n",
                    w.rate, w.bits, w.is_float ? " float" : "", w.channels,
                    w.channels > 1 ? "s" : "", src.wav.channel, src.bytes.size(),
                    src.wav.decoded.blocks.size(), src.bad.size());
        for (const DecodedBlock& b : src.wav.decoded.blocks)
            std::printf("  block at %.2f s: %d bytes at %.0f bit/s%s\n", b.start_seconds,
                        b.byte_count, b.bit_rate, b.inverted ? ", inverted" : "");
    }
    std::printf("%8s  %-4s  %-6s  %6s  %s\n", "offset", "type", "name", "length", "state");
    for (const TapeRecording& r : recs) {
        std::printf("%8d  0x%02x  %-6s  %6u  %s", r.offset, r.type, printable_name(r.name).c_str(),
                    unsigned(r.length), recording_state_name(r.state));
        if (!r.bad.empty()) {
            std::printf(" at");
            for (size_t i = 0; i < r.bad.size() && i < 16; ++i)
                std::printf(" %d", r.bad[i]);
            if (r.bad.size() > 16)
                std::printf(" and %zu more", r.bad.size() - 16);
        }
        std::printf("\n");
    }
}

int cmd_list(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage("list takes one file");
    TapeSource src;
    if (int st = read_source(args[0], src))
        return st;
    const auto recs = tape_recordings(src.bytes, src.bad);
    print_recordings(src, recs);
    if (recs.empty())
        return data_error(args[0], "no recording found");
    return EXIT_OK;
}

int cmd_wav2k7(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    if (!split_options(args, o, why))
        return usage(why);
    if (o.positional.size() != 2)
        return usage("wav2k7 takes IN.wav OUT.k7");
    long channel = -1;
    for (const auto& [name, value] : o.named) {
        if (name != "--channel" || !parse_number(value, 0, WAV_MAX_CHANNELS - 1, channel))
            return usage("wav2k7: bad option " + name + " " + value);
    }
    WavImport imp;
    WavError e = tape_wav_decode_file(o.positional[0], int32_t(channel), imp);
    if (e != WavError::none)
        return data_error(o.positional[0], wav_error_text(e));
    const DecodeResult& d = imp.decoded;
    if (d.bytes.empty())
        return data_error(o.positional[0], "no tape signal found");
    e = tape_file_write(o.positional[1], d.bytes);
    if (e != WavError::none)
        return data_error(o.positional[1], wav_error_text(e));
    TapeSource src;
    src.from_wav = true;
    src.bytes = d.bytes;
    src.bad = d.bad;
    src.wav = std::move(imp);
    const auto recs = tape_recordings(src.bytes, src.bad);
    print_recordings(src, recs);
    bool damaged = !src.bad.empty();
    for (const TapeRecording& r : recs)
        damaged = damaged || r.state != RecordingState::ok;
    if (damaged)
        return data_error(o.positional[0], "written, but some recordings are damaged");
    return EXIT_OK;
}

int cmd_k72wav(const std::vector<std::string>& args) {
    Options o;
    std::string why;
    if (!split_options(args, o, why))
        return usage(why);
    if (o.positional.size() != 2)
        return usage("k72wav takes IN.k7 OUT.wav");
    WavExportOptions opt;
    for (const auto& [name, value] : o.named) {
        long v = 0;
        if (name == "--rate" && parse_number(value, WAV_MIN_RATE, WAV_MAX_RATE, v))
            opt.rate = int32_t(v);
        else if (name == "--bits" && parse_number(value, 8, 16, v) && (v == 8 || v == 16))
            opt.bits = int32_t(v);
        else if (name == "--speed" && parse_number(value, 1200, 2400, v) &&
                 (v == 1200 || v == 2400))
            opt.speed = v == 2400 ? TapeSpeed::fast : TapeSpeed::slow;
        else
            return usage("k72wav: bad option " + name + " " + value);
    }
    std::vector<uint8_t> k7;
    WavError e = tape_file_read(o.positional[0], k7, K7_MAX_FILE_SIZE);
    if (e != WavError::none)
        return data_error(o.positional[0], wav_error_text(e));
    if (k7.empty())
        return data_error(o.positional[0], "the tape is empty");
    e = tape_wav_export(k7, opt, o.positional[1]);
    if (e != WavError::none)
        return data_error(o.positional[1], wav_error_text(e));
    return EXIT_OK;
}

int cmd_basic(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return usage("basic takes IN.k7 [NAME]");
    TapeSource src;
    if (int st = read_source(args[0], src))
        return st;
    std::vector<const TapeRecording*> chosen;
    const auto recs = tape_recordings(src.bytes, src.bad);
    for (const TapeRecording& r : recs)
        if (r.type == K7_TYPE_BASIC && (args.size() < 2 || r.name == args[1]))
            chosen.push_back(&r);
    if (chosen.empty())
        return data_error(args[0], args.size() < 2
                                       ? "no BASIC recording"
                                       : "no BASIC recording named \"" + args[1] + "\"");
    int status = EXIT_OK;
    for (const TapeRecording* r : chosen) {
        if (chosen.size() > 1)
            std::printf("%s--- %s ---\n", r == chosen.front() ? "" : "\n",
                        printable_name(r->name).c_str());
        bool complete = false;
        const std::string text = basic_detokenize(recording_data(src.bytes, *r), &complete);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (r->state != RecordingState::ok || !complete) {
            data_error(args[0],
                       "recording \"" + printable_name(r->name) + "\": " +
                           (complete ? recording_state_name(r->state) : "the program stops short"));
            status = EXIT_DATA;
        }
    }
    return status;
}

int cmd_bas2k7(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return usage("bas2k7 takes IN.bas OUT.k7 NAME");
    const std::string& name = args[2];
    if (name.size() > size_t(K7_NAME_LENGTH))
        return usage("bas2k7: the name has at most six characters");
    for (char c : name)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F)
            return usage("bas2k7: the name takes printable ASCII characters only");
    std::vector<uint8_t> text;
    WavError e = tape_file_read(args[0], text, K7_MAX_FILE_SIZE);
    if (e != WavError::none)
        return data_error(args[0], wav_error_text(e));
    std::vector<uint8_t> program;
    const BasicProblem p = basic_tokenize(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), program);
    if (p.error != BasicError::none)
        return data_error(args[0] + ":" + std::to_string(p.line) + ":" + std::to_string(p.column),
                          basic_error_text(p.error));
    std::vector<uint8_t> tape;
    std::error_code ec;
    if (std::filesystem::exists(args[1], ec)) {
        e = tape_file_read(args[1], tape, K7_MAX_FILE_SIZE);
        if (e != WavError::none)
            return data_error(args[1], wav_error_text(e));
    }
    const std::vector<uint8_t> rec =
        tape_make_recording(K7_TYPE_BASIC, name, BASIC_PROGRAM_START, program);
    tape.insert(tape.end(), rec.begin(), rec.end());
    e = tape_file_write(args[1], tape);
    if (e != WavError::none)
        return data_error(args[1], wav_error_text(e));
    return EXIT_OK;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage("no command");
    const std::string_view cmd = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (cmd == "--version") {
        std::printf("quibel-tape %s\n", QUIBEL_VERSION);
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
