// QUIBEL, the desktop program.
#include "host/icon_art.h"
#include "host/main_window.h"

#include <QApplication>
#include <QSocketNotifier>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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
    SDL_SetMainReady();
    // SDL would turn the signals into events nobody reads here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quibel"));
    QApplication::setDesktopFileName(QStringLiteral("quibel"));
    QApplication::setWindowIcon(quibel::quibel_icon()); // every window of the program
    catch_signals();
    int code = 0;
    {
        quibel::MainWindow window;
        if (signal_pipe[0] >= 0) {
            auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &window);
            QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
                char bytes[16];
                while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
                }
                window.request_quit();
            });
        }
        window.startup();
        if (window.quit_requested())
            window.close(); // a signal came during a box of the start-up
        else
            code = QApplication::exec();
    }
    SDL_Quit();
    return code;
}
