// Opens every tool window in turn, in French and in English, and saves a
// picture of each: the X screen captured by ImageMagick's `import` (cropped
// to the window) when the program runs on an X server, the widget's own
// rendering otherwise. Run by scripts/window_screenshots.sh.
//
//   window_gallery OUTPUT_FOLDER [FIRMWARE_FOLDER]
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop_system.h"
#include "frontend/firmware_files.h"
#include "frontend/tape_file.h"
#include "host/about_dialog.h"
#include "host/debugger_window.h"
#include "host/firmware_window.h"
#include "host/graphic_keyboard.h"
#include "host/help_window.h"
#include "host/keymap_window.h"
#include "host/keysim_window.h"
#include "host/main_window.h"
#include "host/options_dialog.h"
#include "host/tape_window.h"
#include "host/tool_windows.h"
#include "machine/system.h"

using namespace quibel;

namespace {

// Builds one main window, optionally boots its machine from a firmware folder, and mounts a small
// tape written on the spot. Each language is applied before its windows are opened; tool windows
// are then shown, left to paint, saved and closed, while the main window is grabbed in several
// states. No exec() loop runs here, so settle() is what delivers events between a change and its
// picture. Failed saves are counted, and the count decides the exit status.
void settle(int ms) {
    QTimer t;
    // A repeating timer would stay active after firing, and the loop below would not end.
    t.setSingleShot(true);
    t.start(ms);
    while (t.isActive())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Returns true once a picture is written: a failed `import` still counts as success when the
// widget's own rendering can be saved.
bool capture(QWidget* w, const QString& file) {
    w->move(20, 20);
    w->show();
    w->raise();
    settle(400);
    bool ok = false;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The frame geometry takes in the window manager's title bar and borders. A 640x480 frame
        // at 20,20 gives the crop "640x480+20+20".
        const QRect g = w->frameGeometry();
        const QString crop =
            QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
        // execute() blocks until `import` ends and returns its exit code, or a negative value if
        // it cannot start, so anything but 0 leads to the fallback below.
        ok = QProcess::execute(QStringLiteral("import"),
                               {QStringLiteral("-window"), QStringLiteral("root"),
                                QStringLiteral("-crop"), crop, QStringLiteral("+repage"), file}) ==
             0;
    }
    if (!ok)
        ok = w->grab().save(file);
    std::printf("%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(file), w->width(),
                w->height());
    return ok;
}

// A tape of three short recordings, so the list and counter show something.
std::string make_tape(const QString& folder) {
    std::vector<uint8_t> image(6000, 0x55);
    const char* names[] = {"DEMO", "JEU", "MUSIC"};
    for (int r = 0; r < 3; ++r) {
        // The recordings start at 200, 2100 and 4000; the last byte set in the third is at 4041,
        // well inside the 6000.
        const std::size_t at = std::size_t(200 + r * 1900);
        for (int i = 0; i < 10; ++i)
            image[at + std::size_t(i)] = 0xD3;
        image[at + 10] = r == 2 ? 0x01 : 0x20;
        // The seven name bytes are cleared first, so a shorter name ends in zeros: "JEU" leaves
        // four. A name of more than seven letters would run past them.
        for (std::size_t i = 0; i < 7; ++i)
            image[at + 11 + i] = 0;
        for (std::size_t i = 0; names[r][i]; ++i)
            image[at + 11 + i] = uint8_t(names[r][i]);
        image[at + 32] = image[at + 41] = 0xD6;
    }
    const std::string path = QDir(folder).filePath(QStringLiteral("programmes.k7")).toStdString();
    // The stream is a temporary, destroyed at the end of this statement, so the file is closed
    // before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return path;
}

} // namespace

// Returns 2 when the output folder is missing from the command line, 1 if a picture could not be
// saved, 0 otherwise.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_gallery OUTPUT_FOLDER [FIRMWARE_FOLDER]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QDir::setCurrent(out);

    MainWindow main;
    FrontendSystem& sys = desktop_system(main);
    if (argc > 2) {
        const std::vector<std::filesystem::path> folders{argv[2]};
        firmware_load(sys.core, folders);
        hard_reset(sys.core);
        for (int i = 0; i < 20000 * 3; ++i) // three seconds of the machine: BASIC is up
            scheduler_run(sys.core, 200);
    }
    tape_mount(sys, make_tape(out));
    // 2100 is 200 + 1900, the start of the second recording, "JEU".
    tape_seek(sys.core, 2100);

    int failures = 0;
    for (int language : {0, 1}) {
        sys.settings.language = Language(language);
        main.apply_language();
        const QString suffix =
            language == 0 ? QStringLiteral("_fr.png") : QStringLiteral("_en.png");
        // Takes one tool window's picture, then closes it and lets the close take effect before
        // the next window opens.
        auto shoot = [&](QWidget* w, const char* name) {
            if (!capture(w, QDir(out).filePath(QString::fromLatin1(name) + suffix)))
                ++failures;
            w->close();
            settle(100);
        };
        shoot(new OptionsDialog(main, &main), "options");
        shoot(new AboutDialog(main, &main), "about");
        help_window_show(main);
        shoot(main.help_window, "help");
        tape_window_show(main);
        shoot(main.tape_window, "tape");
        keysim_window_show(main);
        shoot(main.keysim_window, "keysim");
        keymap_window_show(main);
        qobject_cast<KeymapWindow*>(main.keymap_window.data())->select_key(22);
        shoot(main.keymap_window, "keymap");
        graphic_keyboard_show(main);
        auto* kb = qobject_cast<GraphicKeyboard*>(main.graphic_keyboard.data());
        kb->key_button(0)->set_held(true);
        shoot(kb, "keyboard");
        // shoot() has closed the keyboard, so it is shown again and read afresh from main instead
        // of through kb.
        graphic_keyboard_show(main);
        main.graphic_keyboard->resize(KEYBOARD_PANEL_WIDTH * 2, KEYBOARD_PANEL_HEIGHT * 2);
        shoot(main.graphic_keyboard, "keyboard_zoom2");
        // The debugger on each of its pages, with a breakpoint, a
        // watchpoint and a watched expression in them.
        static constexpr const char* debugger_pages[] = {"debugger", "debugger_breaks",
                                                         "debugger_video", "debugger_stack"};
        Debugger& dbg = main.emulator().debugger();
        // The breakpoint covers the single address 0x0038; the watchpoint covers 0x4800 to 0x48FF
        // and carries a condition.
        dbg.break_add({BreakKind::exec, 0x0038, 0x0038, {}, 0, true, false});
        dbg.break_add({BreakKind::mem_write, 0x4800, 0x48FF, "VALUE > 10", 2, true, false});
        for (int page = 0; page < 4; ++page) {
            debugger_window_show(main);
            auto* dw = qobject_cast<DebuggerWindow*>(main.debugger_window.data());
            // The tab widget is found by its object name, and the page number also picks the file
            // name, so debugger_pages must follow the order of the tabs.
            dw->findChild<QTabWidget*>("debugger_tabs")->setCurrentIndex(page);
            dw->watch_add("w[SP]");
            shoot(dw, debugger_pages[page]);
        }
        // The pass for the second language adds the same two again, so they are removed here.
        dbg.break_clear();
        // The list holds one folder in either case, which keeps folders.front() below valid
        // without a firmware argument.
        const std::vector<std::filesystem::path> folders{argc > 2 ? argv[2] : out.toStdString()};
        auto* firmware = new FirmwareWindow(&main, main.emulator(), folders, folders.front());
        firmware->setAttribute(Qt::WA_DeleteOnClose);
        shoot(firmware, "firmware");

        // The main window: at 200 %, wider than the picture's shape (black
        // bars) with a quick screenshot named in the status bar, and with
        // scanlines at 3 x.
        auto shoot_main = [&](const char* name) {
            // Grabs the main window's own rendering on any platform and, unlike shoot(), leaves it
            // open for the next state.
            settle(300);
            const QString file = QDir(out).filePath(QString::fromLatin1(name) + suffix);
            const bool ok = main.grab().save(file);
            std::printf("%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(file), main.width(),
                        main.height());
            failures += ok ? 0 : 1;
        };
        main.apply_language();
        main.move(20, 20);
        main.show();
        settle(200);
        main.emulator().settings().zoom_width_pct =
            200; // the options dialog took the hidden window's
        main.emulator().settings().zoom_height_pct = 200;
        main.window_fit_zoom();
        main.display_refresh();
        shoot_main("main");
        // Grows the window by what the picture lacks, so the bars around it keep their size. A
        // 640x500 picture in a 640x550 window gives 1000x610.
        main.resize(main.size() + (QSize(1000, 560) - main.picture_size()));
        main.file_notice(UiText::screenshot_saved,
                         QDir(out).filePath("quibel01.png").toStdString());
        shoot_main("main_wide");
        DesktopOptions options = main.emulator().settings().desktop;
        options.scanlines = true;
        main.emulator().settings().desktop = options;
        main.picture_options_apply();
        main.resize(main.size() + (QSize(1008, 810) - main.picture_size()));
        shoot_main("main_scanlines");
        // Put back so that the next language starts without scanlines.
        options.scanlines = false;
        main.emulator().settings().desktop = options;
        main.picture_options_apply();
        main.hide();
    }
    // Full screen with its notice, then with the menu bar the top edge
    // brings. Without a window manager nothing gives the window the screen,
    // nor takes it back: these come last.
    for (int language : {0, 1}) {
        sys.settings.language = Language(language);
        main.apply_language();
        const QString suffix =
            language == 0 ? QStringLiteral("_fr.png") : QStringLiteral("_en.png");
        auto shoot_main = [&](const char* name) {
            settle(300);
            const QString file = QDir(out).filePath(QString::fromLatin1(name) + suffix);
            const bool ok = main.grab().save(file);
            std::printf("%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(file), main.width(),
                        main.height());
            failures += ok ? 0 : 1;
        };
        main.show();
        main.display_set_fullscreen(true);
        settle(200);
        // The qualified call names QWidget's own screen(), whatever MainWindow declares under that
        // name.
        main.setGeometry(main.QWidget::screen()->geometry());
        shoot_main("fullscreen");
        // The pointer move is passed straight to the window, at y = 0 for the top edge, so no real
        // pointer has to move.
        main.pointer_moved(QPoint(200, 0));
        shoot_main("fullscreen_menu");
        main.display_set_fullscreen(false);
    }
    return failures == 0 ? 0 : 1;
}
