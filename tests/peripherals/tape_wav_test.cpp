// WAV files: what the reader accepts and converts, what it refuses and
// why, and K7 -> WAV -> K7 through files.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "frontend/emulator_internal.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(t[i]));
}

struct Fmt {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    int align = -1; // -1: the right one
    bool extensible = false;
};

// A WAV file with the given format chunk and `data` as its samples; extra
// chunks go before the format.
Bytes wav_file(const Fmt& f, const Bytes& data, const Bytes& before = {}) {
    Bytes b;
    tag(b, "RIFF");
    put32(b, 0);
    tag(b, "WAVE");
    for (uint8_t x : before)
        b.push_back(x);
    tag(b, "fmt ");
    put32(b, f.extensible ? 40 : 16);
    put16(b, f.extensible ? 0xFFFE : f.format);
    put16(b, f.channels);
    put32(b, f.rate);
    const uint16_t align = uint16_t(f.align >= 0 ? f.align : f.channels * (f.bits / 8));
    put32(b, f.rate * align);
    put16(b, align);
    put16(b, f.bits);
    if (f.extensible) {
        put16(b, 22);
        put16(b, f.bits);
        put32(b, 0);
        put16(b, f.format);
        for (int i = 0; i < 14; ++i) // rest of the GUID
            b.push_back(0);
    }
    tag(b, "data");
    put32(b, uint32_t(data.size()));
    for (uint8_t x : data)
        b.push_back(x);
    const uint32_t riff = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[size_t(4 + i)] = uint8_t(riff >> 8 * i);
    return b;
}

TEST(TapeWav, SampleFormatsConvertToTheSameLevels) {
    struct Case {
        Fmt fmt;
        Bytes data; // frames for the levels -1/2, 0, +1/2 (first channel)
    };
    float half = 0.5f;
    Bytes f32;
    for (float v : {-half, 0.0f, half}) {
        uint8_t raw[4];
        std::memcpy(raw, &v, 4);
        for (uint8_t x : raw)
            f32.push_back(x);
    }
    const Case cases[] = {
        {{1, 1, 8000, 8}, {64, 128, 192}},
        {{1, 1, 8000, 16}, {0x00, 0xC0, 0x00, 0x00, 0x00, 0x40}},
        {{1, 1, 8000, 24}, {0x00, 0x00, 0xC0, 0, 0, 0, 0x00, 0x00, 0x40}},
        {{1, 1, 8000, 32}, {0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {{3, 1, 8000, 32}, f32},
        {{1, 2, 96000, 16}, {0x00, 0xC0, 1, 1, 0x00, 0x00, 1, 1, 0x00, 0x40, 1, 1}},
        {{1, 1, 8000, 16, -1, true}, {0x00, 0xC0, 0x00, 0x00, 0x00, 0x40}},
    };
    for (const Case& c : cases) {
        const Bytes file = wav_file(c.fmt, c.data);
        WavView w;
        ASSERT_EQ(wav_parse(file, w), WavError::none) << c.fmt.bits;
        ASSERT_EQ(w.frames, 3);
        float out[3];
        wav_samples(w, 0, 0, 3, out);
        EXPECT_FLOAT_EQ(out[0], -0.5f) << c.fmt.bits;
        EXPECT_FLOAT_EQ(out[1], 0.0f);
        EXPECT_FLOAT_EQ(out[2], 0.5f);
    }
}

TEST(TapeWav, BadFilesAreRefusedWithTheirReason) {
    const Bytes four = {0, 0, 0, 0};
    Bytes list_chunk;
    tag(list_chunk, "LIST");
    put32(list_chunk, 3); // odd size: one pad byte
    list_chunk.insert(list_chunk.end(), {'a', 'b', 'c', 0});
    Bytes huge_chunk;
    tag(huge_chunk, "junk");
    put32(huge_chunk, 0xFFFFFFF0u);
    Bytes data_first;
    tag(data_first, "RIFF");
    put32(data_first, 16);
    tag(data_first, "WAVE");
    tag(data_first, "data");
    put32(data_first, 4);
    data_first.insert(data_first.end(), four.begin(), four.end());
    const Bytes good = wav_file({}, four);
    struct Case {
        const char* name;
        Bytes file;
        WavError error;
    };
    const Case cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         WavError::not_wav},
        {"empty", Bytes{}, WavError::not_wav},
        {"header cut in the format", Bytes(good.begin(), good.begin() + 30), WavError::truncated},
        {"RIFF header only", Bytes(good.begin(), good.begin() + 12), WavError::truncated},
        {"ADPCM", wav_file({2, 1, 8000, 4}, four), WavError::compressed},
        {"extensible ADPCM", wav_file({2, 1, 8000, 16, -1, true}, four), WavError::compressed},
        {"no channel", wav_file({1, 0, 8000, 16}, four), WavError::bad_format},
        {"nine channels", wav_file({1, 9, 8000, 16}, Bytes(18)), WavError::bad_format},
        {"12-bit", wav_file({1, 1, 8000, 12}, four), WavError::bad_format},
        {"64-bit float", wav_file({3, 1, 8000, 64}, Bytes(8)), WavError::bad_format},
        {"block size", wav_file({1, 1, 8000, 16, 3}, four), WavError::bad_format},
        {"4 kHz", wav_file({1, 1, 4000, 16}, four), WavError::rate_out_of_range},
        {"192 kHz", wav_file({1, 1, 192000, 16}, four), WavError::rate_out_of_range},
        {"no sample", wav_file({1, 1, 8000, 16}, Bytes{1}), WavError::no_data},
        {"data before format", data_first, WavError::no_format},
        {"chunk past the end", wav_file({}, four, huge_chunk), WavError::truncated},
    };
    for (const Case& c : cases) {
        WavView w;
        EXPECT_EQ(wav_parse(c.file, w), c.error) << c.name;
        EXPECT_NE(std::string(wav_error_text(c.error)), "?");
    }
    // An odd chunk before the format is skipped with its pad byte.
    WavView w;
    EXPECT_EQ(wav_parse(wav_file({}, four, list_chunk), w), WavError::none);
    // A data chunk that claims more than the file holds (a recorder that
    // stopped short) is read as far as it goes, whole frames only.
    Bytes cut = wav_file({}, Bytes(7, 0));
    cut[40] = 0xFF, cut[41] = 0xFF; // data size 0xFFFF
    ASSERT_EQ(wav_parse(cut, w), WavError::none);
    EXPECT_TRUE(w.data_cut);
    EXPECT_EQ(w.frames, 3);
}

TEST(TapeWav, FilesRoundTripAndChannelsAreChosen) {
    test::TempDir dir;
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    const Bytes tape = tape_make_recording('M', "BIN", 0x7000, data);
    for (int bits : {8, 16}) {
        Bytes wav;
        WavExportOptions o;
        o.bits = bits;
        o.rate = 11025;
        ASSERT_EQ(tape_wav_encode(tape, o, wav), WavError::none);
        const std::string path = (dir / "t.wav").string();
        ASSERT_EQ(tape_file_write(path, wav), WavError::none);
        TapeSource src;
        ASSERT_EQ(tape_source_read(path, src), WavError::none);
        EXPECT_TRUE(src.from_wav);
        EXPECT_EQ(src.wav.format.bits, bits);
        EXPECT_EQ(src.wav.format.rate, 11025);
        EXPECT_EQ(src.bytes, tape);
    }
    // A K7 file is taken as it is.
    const std::string k7 = (dir / "t.k7").string();
    ASSERT_EQ(tape_file_write(k7, tape), WavError::none);
    TapeSource src;
    ASSERT_EQ(tape_source_read(k7, src), WavError::none);
    EXPECT_FALSE(src.from_wav);
    EXPECT_EQ(src.bytes, tape);
    EXPECT_EQ(tape_source_read((dir / "missing.wav").string(), src), WavError::unreadable);

    // Export options out of range build nothing.
    Bytes wav;
    WavExportOptions o;
    o.bits = 24;
    EXPECT_EQ(tape_wav_encode(tape, o, wav), WavError::bad_format);
    o.bits = 16;
    o.rate = 100;
    EXPECT_EQ(tape_wav_encode(tape, o, wav), WavError::rate_out_of_range);

    // Stereo: the signal on the left, a hum on the right; the channel asked
    // for is decoded, a missing one refused.
    o.rate = 22050;
    ASSERT_EQ(tape_wav_encode(tape, o, wav), WavError::none);
    WavView mono;
    ASSERT_EQ(wav_parse(wav, mono), WavError::none);
    Bytes frames;
    for (int64_t i = 0; i < mono.frames; ++i) {
        frames.push_back(mono.data[size_t(2 * i)]);
        frames.push_back(mono.data[size_t(2 * i + 1)]);
        put16(frames, uint16_t(i % 100 < 50 ? 300 : -300));
    }
    const Bytes stereo = wav_file({1, 2, 22050, 16}, frames);
    WavImport imp;
    ASSERT_EQ(tape_wav_decode(stereo, -1, imp), WavError::none);
    EXPECT_EQ(imp.channel, 0);
    EXPECT_EQ(imp.decoded.bytes, tape);
    ASSERT_EQ(tape_wav_decode(stereo, 1, imp), WavError::none);
    EXPECT_TRUE(imp.decoded.bytes.empty());
    EXPECT_EQ(tape_wav_decode(stereo, 2, imp), WavError::channel_out_of_range);
}

// Decoding from the file, read in pieces, gives what decoding the file held
// in memory gives (an odd chunk before the format, two channels, the
// loudest picked), tells its progress and stops when told.
TEST(TapeWav, DecodingAFileGoesInPiecesWithProgressAndCancel) {
    test::TempDir dir;
    const Bytes tape = tape_make_recording('M', "BIN", 0x7000, Bytes(3000, 0x96));
    Bytes wav;
    ASSERT_EQ(tape_wav_encode(tape, WavExportOptions{}, wav), WavError::none);
    WavView mono;
    ASSERT_EQ(wav_parse(wav, mono), WavError::none);
    Bytes frames;
    for (int64_t i = 0; i < mono.frames; ++i) {
        put16(frames, uint16_t(i % 100 < 50 ? 300 : -300)); // a hum on the left
        frames.push_back(mono.data[size_t(2 * i)]);
        frames.push_back(mono.data[size_t(2 * i + 1)]);
    }
    Bytes junk;
    tag(junk, "LIST");
    put32(junk, 3);
    junk.insert(junk.end(), {1, 2, 3, 0});
    const Bytes stereo = wav_file({1, 2, 44100, 16}, frames, junk);
    const std::string path = (dir / "s.wav").string();
    ASSERT_EQ(tape_file_write(path, stereo), WavError::none);

    WavImport whole, pieces;
    ASSERT_EQ(tape_wav_decode(stereo, -1, whole), WavError::none);
    std::vector<double> told;
    ASSERT_EQ(tape_wav_decode_file(path, -1, pieces,
                                   [&told](double done) {
                                       told.push_back(done);
                                       return true;
                                   }),
              WavError::none);
    EXPECT_EQ(pieces.channel, 1);
    EXPECT_EQ(pieces.decoded.bytes, tape);
    EXPECT_EQ(pieces.decoded.bytes, whole.decoded.bytes);
    EXPECT_EQ(pieces.decoded.blocks.size(), whole.decoded.blocks.size());
    EXPECT_EQ(pieces.format.frames, whole.format.frames);
    ASSERT_GT(told.size(), 4u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_NEAR(told.back(), 1.0, 1e-9);

    int calls = 0;
    EXPECT_EQ(tape_wav_decode_file(path, -1, pieces, [&calls](double) { return ++calls < 2; }),
              WavError::cancelled);
    EXPECT_EQ(calls, 2) << "stopped at once";
    EXPECT_EQ(tape_wav_decode(stereo, -1, whole, [](double) { return false; }),
              WavError::cancelled);
    FileOutcome why;
    EXPECT_EQ(tape_wav_decode_file((dir / "none.wav").string(), -1, pieces, {}, &why),
              WavError::unreadable);
    EXPECT_EQ(why.error, FileError::missing);
    ASSERT_EQ(tape_file_write(path, Bytes(stereo.begin(), stereo.begin() + 40)), WavError::none);
    EXPECT_EQ(tape_wav_decode_file(path, -1, pieces), WavError::truncated);
}

// The export is written as it is rendered: the same file as the whole
// signal built in memory, its size known (and checked) before anything is
// rendered, and a failure leaves the old file.
TEST(TapeWav, ExportIsStreamedToTheFileAndItsSizeCheckedFirst) {
    test::TempDir dir;
    Bytes tape = tape_make_recording('M', "BIN", 0x7000, Bytes(3000, 0x5A));
    tape.push_back(0x42); // bytes outside a recording too
    struct Case {
        int32_t rate, bits;
        TapeSpeed speed;
    };
    for (const Case c : {Case{44100, 16, TapeSpeed::slow}, Case{8000, 8, TapeSpeed::slow},
                         Case{16000, 8, TapeSpeed::fast}, Case{96000, 16, TapeSpeed::fast}}) {
        const std::vector<float> signal = tape_signal_render(tape, c.rate, c.speed);
        EXPECT_EQ(tape_signal_length(tape, c.rate, c.speed), int64_t(signal.size())) << c.rate;
        const WavExportOptions o{c.rate, c.bits, c.speed};
        const std::string path = (dir / "out.wav").string();
        ASSERT_EQ(tape_wav_export(tape, o, path), WavError::none) << c.rate;
        const Bytes whole = wav_build(signal, c.rate, c.bits);
        EXPECT_EQ(test::read_file(path), whole) << c.rate << " Hz " << c.bits << " bits";
        Bytes encoded;
        ASSERT_EQ(tape_wav_encode(tape, o, encoded), WavError::none);
        EXPECT_EQ(encoded, whole);
    }
    // Over a file with two names the export is written in place (the file
    // layer reads it back to check it: the signal is rendered again).
    {
        const std::string linked = (dir / "linked.wav").string();
        ASSERT_EQ(tape_file_write(linked, Bytes(100, 7)), WavError::none);
        std::filesystem::create_hard_link(linked, dir / "other.wav");
        ASSERT_EQ(tape_wav_export(tape, WavExportOptions{}, linked), WavError::none);
        Bytes whole;
        ASSERT_EQ(tape_wav_encode(tape, WavExportOptions{}, whole), WavError::none);
        EXPECT_EQ(test::read_file(dir / "other.wav"), whole);
        std::filesystem::remove(dir / "other.wav");
        std::filesystem::remove(linked);
    }
    // 6 MiB of tape at 96 kHz would pass the 4 GiB of a WAV file: refused
    // at once, the file left as it was and no temporary file behind.
    const std::string kept = (dir / "kept.wav").string();
    ASSERT_EQ(tape_file_write(kept, Bytes{1, 2, 3}), WavError::none);
    const Bytes big(6 << 20, 0x00);
    EXPECT_EQ(tape_wav_export(big, WavExportOptions{96000, 16, TapeSpeed::slow}, kept),
              WavError::too_large);
    EXPECT_EQ(test::read_file(kept), (Bytes{1, 2, 3}));
    {
        const std::string k7 = (dir / "big.k7").string();
        ASSERT_EQ(tape_file_write(k7, big), WavError::none);
        Emulator emu;
        ASSERT_TRUE(emu.tape_load(k7));
        const FileOutcome r = emu.tape_export_wav(kept, 96000);
        EXPECT_EQ(r.error, FileError::too_large);
        EXPECT_GT(r.size, r.limit);
        EXPECT_EQ(r.limit, WAV_HEADER_SIZE + int64_t(WAV_MAX_DATA_SIZE));
        EXPECT_EQ(test::read_file(kept), (Bytes{1, 2, 3}));
        std::filesystem::remove(k7);
    }
    FileOutcome why;
    EXPECT_EQ(tape_wav_export(tape, WavExportOptions{}, (dir / "no" / "such.wav").string(), &why),
              WavError::unwritable);
    EXPECT_EQ(why.error, FileError::missing);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "out.wav and kept.wav only";
}

TEST(TapeWav, AWavMountsReadOnlyAndSavesAsK7) {
    test::TempDir dir;
    const Bytes tape = tape_make_recording('M', "BIN", 0x7000, Bytes{9, 8, 7, 6, 5});
    Bytes wav;
    ASSERT_EQ(tape_wav_encode(tape, WavExportOptions{}, wav), WavError::none);
    const std::string wav_path = (dir / "rec.wav").string();
    ASSERT_EQ(tape_file_write(wav_path, wav), WavError::none);

    Emulator emu;
    ASSERT_TRUE(emu.tape_load(wav_path));
    TapeInfo info = emu.tape();
    EXPECT_TRUE(info.decoded);
    EXPECT_EQ(info.undecodable, 0);
    EXPECT_EQ(emu.tape_bytes(), tape);
    EXPECT_EQ(emu.tape_list().size(), 1u);
    emu.tape_write_enable(true); // refused: the file is a recording
    EXPECT_TRUE(emu.tape().write_protected);
    // Never written back, even when a path around the flag (a snapshot of
    // another session) left the tape writable and modified.
    TapeDeck& deck = emulator_system(emu).core.tape;
    deck.decoded = false;
    deck.write_protected = false;
    deck.modified = true;
    // The unload says why and keeps the changes until they are saved
    // elsewhere or discarded.
    EXPECT_EQ(emu.tape_unload().error, FileError::recording);
    EXPECT_TRUE(emu.tape().loaded);
    emu.media_discard(Media::tape);
    EXPECT_FALSE(emu.tape().loaded) << "not decoded again: unloaded";
    EXPECT_TRUE(emu.tape_unload());
    EXPECT_EQ(test::read_file(wav_path), wav);

    // Saved as K7, it becomes an ordinary tape of that file.
    ASSERT_TRUE(emu.tape_load(wav_path));
    const std::string k7 = (dir / "rec.k7").string();
    ASSERT_TRUE(emu.tape_save_as(k7));
    EXPECT_EQ(test::read_file(k7), tape);
    info = emu.tape();
    EXPECT_FALSE(info.decoded);
    EXPECT_EQ(info.path, k7);
    emu.tape_write_enable(true);
    EXPECT_FALSE(emu.tape().write_protected);
    // And it exports back to the same signal.
    const std::string again = (dir / "again.wav").string();
    ASSERT_TRUE(emu.tape_export_wav(again));
    EXPECT_EQ(test::read_file(again), wav);
    // A failed export says why.
    EXPECT_EQ(emu.tape_export_wav(dir / "no" / "such.wav").error, FileError::missing);
    EXPECT_EQ(emu.tape_export_wav(again, 100).error, FileError::bad_content);

    // A damaged recording mounts with a warning naming it; one that is no
    // WAV at all does not mount.
    WavView w;
    ASSERT_EQ(wav_parse(wav, w), WavError::none);
    Bytes holed = wav;
    const size_t data = size_t(w.data.data() - wav.data());
    // Inside the data block, after its leader.
    const DecodedBlock block =
        tape_signal_decode(tape_signal_render(tape, w.rate), w.rate).blocks[1];
    const size_t mid = data + 2 * size_t(w.rate * (block.start_seconds + 1.65));
    for (size_t i = mid; i < mid + 2 * size_t(w.rate / 20); ++i)
        holed[i] = 0;
    ASSERT_EQ(tape_file_write((dir / "holed.wav").string(), holed), WavError::none);
    Event e;
    while (emu.event_next(e)) {
    }
    ASSERT_TRUE(emu.tape_load((dir / "holed.wav").string()));
    EXPECT_GT(emu.tape().undecodable, 0);
    bool warned = false;
    while (emu.event_next(e))
        warned = warned || (e.kind == EventKind::warning && e.warning == Warning::tape_damaged &&
                            e.detail.find("holed.wav") != std::string::npos);
    EXPECT_TRUE(warned);
    ASSERT_EQ(tape_file_write((dir / "bad.wav").string(), Bytes(wav.begin(), wav.begin() + 30)),
              WavError::none);
    EXPECT_FALSE(emu.tape_load((dir / "bad.wav").string()));
    EXPECT_FALSE(emu.tape().loaded);
}

// A long recording takes seconds to decode: the hard reset rewinds a
// decoded tape as it stands, and a desktop takes the settings' recording
// out of the first hard reset to decode it behind its own dialog, then
// mounts it with the settings' tape options.
TEST(TapeWav, TheSettingsRecordingIsLeftToTheHostAndAHardResetDecodesNothing) {
    test::TempDir dir;
    const Bytes tape = tape_make_recording('M', "REC", 0x7000, Bytes{1, 2, 3});
    Bytes wav;
    ASSERT_EQ(tape_wav_encode(tape, WavExportOptions{}, wav), WavError::none);
    const std::string wav_path = (dir / "rec.wav").string();
    ASSERT_EQ(tape_file_write(wav_path, wav), WavError::none);
    {
        Emulator emu;
        emu.startup_folder_set(dir.path());
        ASSERT_TRUE(emu.tape_load(wav_path));
        TapeOptions options;
        options.actual_speed = true;
        options.sound_audible = false;
        emu.tape_options_set(options);
        emu.tape_seek(20);
        // The file changes behind the tape: the hard reset does not read it.
        ASSERT_EQ(tape_file_write(wav_path, Bytes(wav.begin(), wav.begin() + 30)), WavError::none);
        emu.hard_reset();
        EXPECT_TRUE(emu.tape().decoded);
        EXPECT_EQ(emu.tape_position(), 0) << "rewound";
        EXPECT_EQ(emu.tape_bytes(), tape);
        ASSERT_EQ(tape_file_write(wav_path, wav), WavError::none);
        EXPECT_TRUE(emu.tape_recording_defer().empty()) << "mounted already";
        ASSERT_TRUE(emu.settings_save());
    }
    Emulator emu;
    emu.startup_folder_set(dir.path());
    emu.settings_load();
    EXPECT_EQ(emu.tape_recording_defer(), wav_path);
    emu.hard_reset();
    EXPECT_FALSE(emu.tape().loaded);
    EXPECT_TRUE(emu.tape_recording_defer().empty());
    WavTape decoded = Emulator::tape_decode_wav(wav_path);
    ASSERT_TRUE(emu.tape_mount_decoded(wav_path, decoded));
    const TapeInfo info = emu.tape();
    EXPECT_TRUE(info.decoded);
    EXPECT_TRUE(info.actual_speed) << "the settings' options";
    EXPECT_FALSE(info.sound_audible);
    EXPECT_EQ(emu.tape_bytes(), tape);
    WavTape cancelled;
    cancelled.cancelled = true;
    EXPECT_FALSE(emu.tape_mount_decoded(wav_path, cancelled));
}

} // namespace
} // namespace quibel
