#include "host/wav_decode_dialog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

#include "frontend/emulator.h"
#include "host/main_window.h"
#include "host/ui_text.h"

namespace quibel {

namespace {

QString text_of(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

constexpr int PROGRESS_STEPS = 1000;

} // namespace

namespace {

// Decodes the recording at `path` on a thread of its own while a progress
// dialog runs (the machine and the window go on). False when cancelled, or
// when another recording is being decoded already.
bool wav_decode_behind_dialog(MainWindow& main, const std::filesystem::path& path, WavTape& tape) {
    // One recording at a time: a command given before the dialog shows
    // (it blocks the window then) does nothing.
    static bool busy = false;
    if (busy)
        return false;
    struct Busy {
        Busy() { busy = true; }
        ~Busy() { busy = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    } hold;

    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    QProgressDialog dialog(text_of(UiText::decoding_wav) + QStringLiteral("\n") +
                               QFileInfo(QString::fromStdString(path.string())).fileName(),
                           text_of(UiText::cancel), 0, PROGRESS_STEPS, &main);
    dialog.setWindowTitle(QStringLiteral("QUIBEL"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(400); // a short recording shows no dialog
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished.load())
            loop.quit();
        else if (dialog.wasCanceled())
            stop.store(true);
        else
            dialog.setValue(done.load(std::memory_order_relaxed));
    });
    // Cancel, the close box, and a quit signal (which closes modal boxes).
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] { stop.store(true); });
    QObject::connect(&dialog, &QDialog::finished, &loop, [&] { stop.store(true); });
    dialog.setValue(0);
    std::thread worker([&] {
        tape = Emulator::tape_decode_wav(path, [&](double part) {
            done.store(int(part * PROGRESS_STEPS), std::memory_order_relaxed);
            return !stop.load(std::memory_order_relaxed);
        });
        finished.store(true);
    });
    poll.start();
    loop.exec();
    // Left early (the program quitting on a signal): the decoding stops.
    if (!finished.load())
        stop.store(true);
    worker.join();
    dialog.hide();
    return !tape.cancelled;
}

} // namespace

FileOutcome host_tape_load_file(MainWindow& main, const std::filesystem::path& path,
                                bool* cancelled) {
    Emulator& emu = main.emulator();
    if (cancelled)
        *cancelled = false;
    if (!Emulator::tape_file_is_recording(path))
        return emu.tape_load(path);
    WavTape tape;
    if (!wav_decode_behind_dialog(main, path, tape)) {
        if (cancelled)
            *cancelled = true;
        return {};
    }
    if (!tape.file) {
        main.warning_box(ui_text_for(Warning::tape_open_failed), path.string(), tape.file);
        return tape.file;
    }
    return emu.tape_load_decoded(path, tape);
}

void host_tape_mount_recording(MainWindow& main, const std::filesystem::path& path) {
    WavTape tape;
    if (!wav_decode_behind_dialog(main, path, tape))
        return;
    FileOutcome r = tape.file;
    if (r)
        r = main.emulator().tape_mount_decoded(path, tape);
    if (!r)
        main.warning_box(ui_text_for(Warning::tape_open_failed), path.string(), r);
    main.events_process();
}

} // namespace quibel
