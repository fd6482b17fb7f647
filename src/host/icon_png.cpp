// Writes the program icon as PNG files of the given sizes, for the icon
// theme that `cmake --install` fills: quibel-icon-png FOLDER SIZE...
#include "host/icon_art.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: quibel-icon-png FOLDER SIZE...\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString file = folder.filePath(QString::number(size) + QStringLiteral(".png"));
        if (size < 1 || size > 1024 || !quibel::quibel_icon_image(size).save(file, "PNG")) {
            std::fprintf(stderr, "quibel-icon-png: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
