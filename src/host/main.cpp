// QUIBEL, the desktop program.
#include "host/main_window.h"

#include <QApplication>

#define SDL_MAIN_HANDLED
#include <SDL.h>

int main(int argc, char** argv) {
    SDL_SetMainReady();
    // SDL would turn SIGINT and SIGTERM into events nobody reads here, and
    // the program could then not be stopped by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quibel"));
    QApplication::setDesktopFileName(QStringLiteral("quibel"));
    int code = 0;
    {
        quibel::MainWindow window;
        window.startup();
        code = QApplication::exec();
    }
    SDL_Quit();
    return code;
}
