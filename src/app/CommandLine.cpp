#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <cstring>

bool RunsWithoutWindows(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* flag :
             {"--headless", "--create-database", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Turnstile service."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Program folder (default: the executable's)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Run without windows until stopped."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window once shown, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption createDatabase(
        QStringLiteral("create-database"),
        QStringLiteral("Create the facility database NAME on the server of Database.Ini "
                       "(with the setup, SPA and AUTOLOG databases when missing), then quit."),
        QStringLiteral("NAME"));
    parser.addOptions({home, headless, screenshot, createDatabase});
    parser.process(arguments);
    return {parser.value(home), parser.isSet(headless), parser.value(screenshot),
            parser.value(createDatabase)};
}
