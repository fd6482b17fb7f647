// QUIBEL, the desktop program.
#include "host/command_line.h"
#include "host/icon_art.h"
#include "host/keyboard_layout.h"
#include "host/main_window.h"
#include "quibel_version.h"

#include <QApplication>
#include <QSocketNotifier>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SIGTERM, SIGINT and SIGHUP close the main window as its close box does,
// so that the settings are saved and a modified tape or card written back.
// The handler only writes one byte to a pipe that the event loop watches.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
}

void catch_signals() {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    {
        const quibel::CommandLine early =
            quibel::command_line_parse(std::vector<std::string>(argv + 1, argv + argc));
        if (early.error.empty() && early.help) {
            std::fputs(quibel::command_line_help().c_str(), stdout);
            return 0;
        }
        if (early.error.empty() && early.version) {
            std::printf("quibel %s\n", QUIBEL_VERSION);
            return 0;
        }
        // A mistake is told at once too, unless Qt's own options (one
        // dash) are there for Qt to take first.
        bool qt_options = false;
        for (int i = 1; i < argc; ++i)
            qt_options = qt_options || (argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != 0);
        if (!early.error.empty() && !qt_options) {
            std::fprintf(stderr, "quibel: %s\n", early.error.c_str());
            return 2;
        }
    }
    SDL_SetMainReady();
    // SDL would turn the signals into events nobody reads here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quibel"));
    QApplication::setDesktopFileName(QStringLiteral("quibel"));
    QApplication::setWindowIcon(quibel::quibel_icon()); // every window of the program
    catch_signals();
    // The arguments Qt left (it takes its own, such as -platform).
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments().mid(1))
        args.push_back(a.toStdString());
    quibel::StartupOptions options;
    options.first_run_natural_keyboard = !quibel::keyboard_layout_is_azerty();
    options.command_line = quibel::command_line_parse(args);
    if (!options.command_line.error.empty()) {
        std::fprintf(stderr, "quibel: %s\n", options.command_line.error.c_str());
        return 2;
    }
    int code = 0;
    {
        quibel::MainWindow window;
        if (signal_pipe[0] >= 0) {
            auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &window);
            QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
                char bytes[16];
                while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
                }
                window.quit_request();
            });
        }
        window.startup(options);
        if (window.quit_requested())
            window.close(); // a signal came during a box of the start-up
        else
            code = QApplication::exec();
        // Ended by a signal with a tape or card that could not be saved.
        if (window.exit_lost_data() && code == 0)
            code = 1;
    }
    SDL_Quit();
    return code;
}
