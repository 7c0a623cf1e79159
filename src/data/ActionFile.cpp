#include "data/ActionFile.h"

#include "data/Clock.h"
#include "data/Globals.h"
#include "data/IniFile.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <exception>

Q_LOGGING_CATEGORY(lcData, "turnike.data", QtInfoMsg)

namespace {

const QString ActionSection = QStringLiteral("Liste");
constexpr int LowestSuffix = 10;
constexpr int HighestSuffix = 98;

QString keyWithSuffix(const QString& stamp, int suffix) {
    return stamp + QStringLiteral(" (") + QString::number(suffix) + QLatin1Char(')');
}

// A random suffix from 10 to 98 as the key's tail; when the second already holds that key,
// the next free number (past 98 once all 89 are taken).
QString freeKey(const IniFile& file, const QString& stamp) {
    const int first = QRandomGenerator::global()->bounded(LowestSuffix, HighestSuffix + 1);
    const int range = HighestSuffix - LowestSuffix + 1;
    return file.firstFreeKey(ActionSection, [&](int step) {
        const int suffix =
            step < range ? LowestSuffix + (first - LowestSuffix + step) % range : first + step;
        return keyWithSuffix(stamp, suffix);
    });
}

} // namespace

void AppendActionFile(const QString& fileName, const QString& text) {
    try {
        const QString folder = ProgramPath(QStringLiteral("Actions"));
        if (!QDir().mkpath(folder)) {
            qCDebug(lcData) << "no action file: cannot create" << folder;
            return;
        }
        QString name = fileName;
        name.replace(QLatin1Char('/'), QLatin1Char('.'));
        IniFile file(QDir(folder).filePath(name.section(QLatin1Char('\\'), -1)));
        file.writeString(ActionSection, freeKey(file, RegionalDateTimeText(Now())), text);
    } catch (const std::exception& error) {
        qCDebug(lcData) << "action file not written:" << error.what();
    }
}
