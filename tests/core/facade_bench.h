// A frontend on the facade for the tests of the public surface: an
// emulator in a fresh folder, the events it gave, and a table runner that
// checks each call's events and results.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "support/test_env.h"

namespace quibel::test {

namespace fs = std::filesystem;

constexpr int FRAME_SAMPLES = 400; // 20 ms
// Frames a key is held, then released, as a typist does.
constexpr int TAP_FRAMES = 3;

// An event a frontend acts on. frame_ready and status_changed only ask it
// to look again: the tables leave them out.
struct Expect {
    EventKind kind;
    Media media = Media::tape;
    Warning warning = Warning::firmware_missing;
    bool operator==(const Expect&) const = default;
};

constexpr Expect configured{EventKind::machine_configured};
constexpr Expect recorded{EventKind::tape_recorded};
constexpr Expect changed(Media media) {
    return {EventKind::media_changed, media};
}
constexpr Expect warned(Warning warning) {
    return {EventKind::warning, Media::tape, warning};
}

inline std::string described(const Expect& e) {
    switch (e.kind) {
    case EventKind::machine_configured:
        return "machine_configured";
    case EventKind::tape_recorded:
        return "tape_recorded";
    case EventKind::media_changed:
        return e.media == Media::tape ? "media_changed(tape)" : "media_changed(sd)";
    case EventKind::warning:
        return "warning(" + std::to_string(int(e.warning)) + ")";
    default:
        return "look again";
    }
}

inline std::string described(const std::vector<Expect>& events) {
    std::string out = "{";
    for (const Expect& e : events)
        out += " " + described(e);
    return out + " }";
}

// One frontend: an emulator whose files live in a fresh folder.
struct Bench {
    Bench() { emu.startup_folder_set(dir.path()); }

    // BASIC 1.1 switched on and at its prompt.
    bool boot(const fs::path& firmware) {
        emu.firmware_load(std::span<const fs::path>(&firmware, 1));
        if (!emu.firmware_missing().empty())
            return false;
        emu.hard_reset();
        // Up to 30 s: at 400 kHz the start takes ten times as long.
        for (int n = 0; n < 50 * 30 && !shows("Ok"); n += 10)
            run_frames(10);
        run_frames(10);
        drain();
        return shows("Ok");
    }
    void run_frames(int n) {
        for (int i = 0; i < n; ++i)
            emu.run(FRAME_SAMPLES);
    }
    // Types `text` through the keyboard simulation, to its end.
    bool type(std::string_view text) {
        if (!emu.type_text(text))
            return false;
        for (int n = 0; n < 4000 && emu.typing(); ++n)
            emu.run(BUFFER_SAMPLES);
        run_frames(25);
        return !emu.typing();
    }
    void tap(int key) {
        emu.key_event(key, false);
        run_frames(TAP_FRAMES);
        emu.key_event(key, true);
        run_frames(TAP_FRAMES);
    }
    bool shows(std::string_view text) const {
        return emu.screen_text().find(text) != std::string::npos;
    }
    std::vector<Event> drain() {
        std::vector<Event> out;
        Event e;
        while (emu.event_next(e))
            out.push_back(e);
        return out;
    }
    // The first warning drained by the case.
    const Event* warning() const {
        for (const Event& e : events)
            if (e.kind == EventKind::warning)
                return &e;
        return nullptr;
    }
    fs::path path(const char* name) const { return dir / name; }

    test::TempDir dir;
    Emulator emu;
    // What the case's call gave.
    std::vector<Event> events;
    FileOutcome outcome;
    bool yes = false;
    std::vector<WriteBackFailure> failures;
    ListingImport import;
    FileResult result;
    // The machine before the call.
    std::vector<uint8_t> before;
};

// The notable events, in the order they came.
inline std::vector<Expect> notable(const std::vector<Event>& events) {
    std::vector<Expect> out;
    for (const Event& e : events)
        if (e.kind != EventKind::frame_ready && e.kind != EventKind::status_changed)
            out.push_back({e.kind, e.kind == EventKind::media_changed ? e.media : Media::tape,
                           e.kind == EventKind::warning ? e.warning : Warning::firmware_missing});
    return out;
}

inline void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A K7 image holding one BASIC recording, made as "Import listing" makes it.
inline void k7_make(Bench& b, const fs::path& k7, const char* name = "PROG") {
    const fs::path listing = b.path("listing.bas");
    write_text(listing, "10 PRINT \"TAPE OK\"\n");
    ASSERT_EQ(b.emu.tape_import_listing(listing, name, k7).error, ListingImportError::none);
    ASSERT_TRUE(b.emu.tape_unload());
}

// A call and what must come of it: exactly `events` (in any order, leaving
// out frame_ready and status_changed), then whatever `check` asserts.
struct CallCase {
    const char* call;
    void (*prepare)(Bench&); // null: nothing before the call
    void (*act)(Bench&);
    std::vector<Expect> events;
    void (*check)(Bench&);
};

inline void case_run(Bench& b, const CallCase& c) {
    SCOPED_TRACE(c.call);
    if (c.prepare != nullptr)
        c.prepare(b);
    b.drain();
    b.before = b.emu.state_save();
    c.act(b);
    b.events = b.drain();
    std::vector<Expect> got = notable(b.events), want = c.events;
    const auto order = [](const Expect& x, const Expect& y) {
        return std::tuple(x.kind, x.media, x.warning) < std::tuple(y.kind, y.media, y.warning);
    };
    std::sort(got.begin(), got.end(), order);
    std::sort(want.begin(), want.end(), order);
    EXPECT_EQ(got, want) << "events " << described(got) << ", expected " << described(want);
    c.check(b);
}

} // namespace quibel::test
