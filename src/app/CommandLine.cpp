/*
 * Reads the command line in two passes. A raw scan of argv decides whether the run needs windows
 * at all, and QCommandLineParser then turns the arguments into a CommandLine. Of its values, only
 * the password file is made absolute.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstring>

// Compares each argument after argv[0] with the flags exactly; a flag's value is a separate
// argument and matches nothing.
bool RunsWithoutWindows(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : {"--headless", "--create-database", "--set-password", "--help",
                                 "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}

namespace {
// The program changes its current folder when it connects, so a relative path given on the
// command line is resolved at once.
QString absolutePath(const QString& path) {
    // An empty value stays empty, meaning that no file was named.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}
} // namespace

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
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("Sign in as CODE without the login dialog (the password from "
                       "--password-file, else from standard input when it is not a terminal)."),
        QStringLiteral("CODE"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral(
            "Read the password of --user or --set-password from the first line of FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption setPassword(
        QStringLiteral("set-password"),
        QStringLiteral("Store the password of the user CODE (from --password-file, else from "
                       "standard input), then quit."),
        QStringLiteral("CODE"));
    parser.addOptions(
        {home, headless, screenshot, createDatabase, user, passwordFile, setPassword});
    // process() prints and exits on --help, --version, an unknown option or a missing value, so
    // only a valid command line gets past this call.
    parser.process(arguments);
    // The values follow CommandLine's field order; an option not given yields an empty string.
    return {parser.value(home),       parser.isSet(headless),
            parser.value(screenshot), parser.value(createDatabase),
            parser.value(user),       absolutePath(parser.value(passwordFile)),
            parser.value(setPassword)};
}
