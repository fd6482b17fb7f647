// Storage options: tape, SD card, printer folder and snapshots.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "checked_output.h"
#include "headless.h"
#include "host/value_text.h"

namespace quibel::headless {

namespace {

// A modified tape or card is written back when the tool ends, as at the
// desktop program's exit.
void add_write_back_hook(Context& ctx) {
    // Remembers the Context that already has the hook. With --tape and --sd on one command line,
    // the second call returns below, so the media are written back once and a failure is reported
    // once.
    static Context* hooked = nullptr;
    if (hooked == &ctx)
        return;
    hooked = &ctx;
    ctx.exit_hooks.emplace_back([](Context& c) {
        // The loop goes on after a failure, so each medium that could not be written is reported;
        // one failure is enough to make the status STATUS_FAILED.
        int status = STATUS_OK;
        for (const WriteBackFailure& f : c.emu().write_back())
            status = fail(
                STATUS_FAILED,
                std::string(f.media == Media::tape ? "the tape " : "the card ") + f.path.string() +
                    " could not be written back: " + file_reason(f.why) + "; its changes are lost");
        return status;
    });
}

// Judges the name and not the content: "TAPE.WAV" counts as a recording, "a.wav.k7" does not.
bool named_wav(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, which a plain char can hold for accented letters,
    // hence the cast.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

// Mounts the file first and judges it afterwards, because the decoded length and the list of
// recordings are known only once it is loaded. A tape found unusable is taken out again.
int opt_tape(Context& ctx, ArgList args) {
    if (args[0].empty())
        return usage_error("--tape needs a file");
    const std::string& path = args[0];
    const std::string cannot = "cannot mount the tape " + path + ": ";
    // A recording is only ever read: a missing .wav is not made a new tape.
    const bool wav = named_wav(path);
    // With an error_code, exists returns false on a failed lookup instead of throwing.
    std::error_code ec;
    if (wav && !std::filesystem::exists(path, ec))
        return fail(STATUS_FAILED, cannot + file_reason(FileOutcome{FileError::missing}));
    // Like "Load tape": a missing file is a new, empty tape.
    add_write_back_hook(ctx);
    // The warnings are printed before the outcome is looked at, so they appear for a failed load
    // too.
    const FileOutcome mounted = ctx.emu().tape_load(path);
    print_warnings(ctx);
    if (!mounted) {
        // Only bad content has a more precise WAV reason to ask for; other failures, and content
        // without a WAV problem, keep the file layer's reason.
        const WavError wav_problem = mounted.error == FileError::bad_content
                                         ? Emulator::tape_wav_problem(path)
                                         : WavError::none;
        return fail(STATUS_FAILED, cannot + (wav_problem == WavError::none
                                                 ? file_reason(mounted)
                                                 : std::string(wav_error_text(wav_problem))));
    }
    // The verdicts of quibel-tape on the same file.
    const TapeInfo tape = ctx.emu().tape();
    // Stays null for a usable tape. The tests below concern a .wav name or a decoded recording, so
    // an empty K7 image passes them and stays mounted.
    const char* problem = nullptr;
    if (wav && !tape.decoded)
        problem = "not a WAV file (no RIFF/WAVE signature)";
    else if (tape.decoded && tape.length == 0)
        problem = "no tape signal found";
    else if (tape.decoded && ctx.emu().tape_list().empty())
        problem = "no recording found";
    if (problem != nullptr) {
        // Without this the refused recording would stay mounted for the options that follow.
        ctx.emu().tape_unload();
        return fail(STATUS_FAILED, cannot + problem);
    }
    return STATUS_OK;
}

int opt_tape_export_wav(Context& ctx, ArgList args) {
    const std::string cannot = "cannot write the tape as WAV to " + args[0];
    // Tested before the output, so a missing tape is reported whatever the file name is.
    if (!ctx.emu().tape().loaded)
        return fail(STATUS_FAILED, cannot + ": no tape is mounted");
    if (int st = output_refused(ctx, args[0], cannot))
        return st;
    if (FileOutcome r = ctx.emu().tape_export_wav(args[0]); !r)
        return fail(STATUS_FAILED, cannot + ": " + file_reason(r));
    return STATUS_OK;
}

int opt_tape_write(Context& ctx, ArgList) {
    ctx.emu().tape_write_enable(true);
    return STATUS_OK;
}

int opt_tape_rewind(Context& ctx, ArgList) {
    // Position 0 is the start of the tape.
    ctx.emu().tape_seek(0);
    return STATUS_OK;
}

int opt_tape_list(Context& ctx, ArgList) {
    // An empty list prints nothing and is still a success.
    for (const TapeListEntry& entry : ctx.emu().tape_list())
        tools::out_printf("%s\n", tape_list_line(entry).c_str());
    return STATUS_OK;
}

int opt_sd(Context& ctx, ArgList args) {
    if (args[0].empty())
        return usage_error("--sd needs a file");
    // The hook is in place before the card is loaded, so a loaded card is not left without its
    // write-back.
    add_write_back_hook(ctx);
    const FileOutcome loaded = ctx.emu().sd_load(args[0]);
    print_warnings(ctx);
    if (!loaded)
        return fail(STATUS_FAILED,
                    "cannot load the .sd image " + args[0] + ": " + file_reason(loaded));
    return STATUS_OK;
}

int opt_vy5040(Context& ctx, ArgList) {
    // Only noted in the configuration; the emulator is not touched here.
    ctx.config.vy5040 = true;
    return STATUS_OK;
}

int opt_printer_dir(Context& ctx, ArgList args) {
    // The word struct is needed because a function has the same name. stat follows symbolic links,
    // so a link to a folder is accepted.
    struct stat st {};
    // st_mode is read only when stat succeeded.
    if (::stat(args[0].c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usage_error("--printer-dir: \"" + args[0] + "\" is not a folder");
    const bool stored = ctx.emu().printer_folder_set(args[0]);
    print_warnings(ctx);
    if (!stored)
        return usage_error("--printer-dir: the folder name is too long");
    return STATUS_OK;
}

int opt_snapshot_save(Context& ctx, ArgList args) {
    // Asked before saving, so a refused file keeps its content.
    if (int st = output_refused(ctx, args[0], "cannot write the snapshot " + args[0]))
        return st;
    if (FileOutcome r = ctx.emu().snapshot_save(args[0]); !r)
        return fail(STATUS_FAILED, "cannot write the snapshot " + args[0] + ": " + file_reason(r));
    return STATUS_OK;
}

// The order matters: the hook, then the write-back of the present media, then the restore. The
// hook is added even when no --tape or --sd came before, since a restored snapshot can bring a
// tape with it.
int opt_snapshot_load(Context& ctx, ArgList args) {
    add_write_back_hook(ctx);
    // The snapshot replaces the tape: its changes are written first, and
    // when they cannot be the snapshot is not restored.
    for (const WriteBackFailure& f : ctx.emu().write_back())
        if (f.media == Media::tape)
            return fail(STATUS_FAILED, "the snapshot " + args[0] + " is not restored: the tape " +
                                           f.path.string() + " could not be written back (" +
                                           file_reason(f.why) + ")");
    // The write-back is already done by now and stays done if the restore fails.
    const FileOutcome restored = ctx.emu().snapshot_restore(args[0]);
    print_warnings(ctx);
    if (!restored)
        return fail(STATUS_FAILED,
                    "cannot restore the snapshot " + args[0] + ": " + file_reason(restored));
    return STATUS_OK;
}

// No entry has a check function, so a bad argument is found when its handler runs. --vy5040
// belongs to the configuration and --printer-dir may stand anywhere; the others are steps.
const OptionRegistrar storage_options[] = {
    OptionRegistrar{{"--tape", 1, "FILE",
                     "mount a K7 tape image, write-protected unless --tape-write (a missing "
                     "one is created empty and writable); a .wav recording is decoded and "
                     "mounted read only (never created; refused without a tape signal)",
                     OptionKind::step, opt_tape}},
    OptionRegistrar{{"--tape-export-wav", 1, "FILE",
                     "write the mounted tape as a WAV recording (44100 Hz, 16 bits)",
                     OptionKind::step, opt_tape_export_wav}},
    OptionRegistrar{
        {"--tape-write", 0, "", "enable writing on the tape", OptionKind::step, opt_tape_write}},
    OptionRegistrar{{"--tape-rewind", 0, "", "rewind the tape to its start", OptionKind::step,
                     opt_tape_rewind}},
    OptionRegistrar{{"--tape-list", 0, "", "print the recordings found on the tape",
                     OptionKind::step, opt_tape_list}},
    OptionRegistrar{{"--sd", 1, "FILE", "load an .sd image (created empty when missing)",
                     OptionKind::step, opt_sd}},
    OptionRegistrar{{"--vy5040", 0, "", "fit the VY5040 SD card controller (needs vxdos.rom)",
                     OptionKind::configuration, opt_vy5040}},
    OptionRegistrar{{"--printer-dir", 1, "DIR",
                     "folder of quibel-printer.txt (default: the start-up folder)",
                     OptionKind::anywhere, opt_printer_dir}},
    OptionRegistrar{{"--snapshot-save", 1, "FILE", "save a snapshot (.mrx) of the machine",
                     OptionKind::step, opt_snapshot_save}},
    OptionRegistrar{{"--snapshot-load", 1, "FILE", "restore a snapshot (.mrx)", OptionKind::step,
                     opt_snapshot_load}},
};

} // namespace

} // namespace quibel::headless
