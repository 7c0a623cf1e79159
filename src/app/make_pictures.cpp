// Writes the four turnstile pictures ("turuncu.png", "sari.png", "1.png", "0.png") into the
// folder given as the only argument.
#include "app/TurnstilePictures.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: turnike-pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto state : {TurnstileState::NotInUse, TurnstileState::Connecting,
                             TurnstileState::Connected, TurnstileState::NotConnected}) {
        const QString path = folder.filePath(TurnstilePictureFile(state));
        if (!DrawTurnstilePicture(state, 48, false).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
            return 1;
        }
    }
    return 0;
}
