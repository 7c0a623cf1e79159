/*
 * Defines the session globals. The program folder sits in a function-local static whose empty
 * value means the executable's folder is used.
 */
#include "data/Globals.h"

#include <QCoreApplication>
#include <QDir>

QString ProgramCode;
QString ApplicationTitle;
QString UserLang = QStringLiteral("tr");
bool ForeignLanguage = false;

namespace {
QString& programFolderSetting() {
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder() {
    const QString& folder = programFolderSetting();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void SetProgramFolder(const QString& folder) {
    // The folder is stored as an absolute path, so a later change of the current directory does
    // not move it.
    programFolderSetting() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString ProgramPath(const QString& relative) {
    return QDir(ProgramFolder()).filePath(relative);
}
