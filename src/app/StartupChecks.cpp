/*
 * Runs the start-up checks, each answering a message or nothing: a temporary file in the program
 * folder, a read of Database.Ini, and an open of the main connection.
 */
#include "app/StartupChecks.h"

#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/TFSDM.h"

#include <QDir>
#include <QTemporaryFile>

std::optional<QString> ProgramFolderProblem() {
    const QString folder = ProgramFolder();
    // XXXXXX becomes a unique suffix, and the probe file is removed when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".turnike-yazma-denemesi-XXXXXX")));
    if (probe.open())
        return std::nullopt;
    return QStringLiteral("Program klasörüne yazılamıyor: %1 (%2)")
        .arg(QDir::toNativeSeparators(folder), probe.errorString());
}

std::optional<QString> DatabaseIniProblem() {
    return IniFile(ProgramPath(QStringLiteral("Database.Ini"))).readError();
}

std::optional<QString> MainDatabaseProblem() {
    try {
        FSDM->DB->Open();
        return std::nullopt;
    } catch (const std::exception& error) {
        const ConnectionSettings& s = CurrentConnectionSettings();
        // The message names the selected database when one is set, else the configured name.
        const QString database = s.selectedDatabase.isEmpty() ? s.databaseName : s.selectedDatabase;
        return QStringLiteral("Veritabanı açılamıyor: %1 (sunucu: %2): %3")
            .arg(database, s.serverName, QString::fromUtf8(error.what()));
    }
}
