// libFuzzer target for the ini-file reader and writer: any file content must read without a
// crash, and a key written afterwards must read back as written, with the other sections'
// keys left as they were; content that is no text in an encoding the reader knows must be
// refused by every call and stay as it was.
#include "data/IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    IniFile ini(path);
    if (ini.readError()) {
        try {
            ini.writeString(QStringLiteral("Fuzz Section"), QStringLiteral("Fuzz Key"),
                            QStringLiteral("x"));
            std::abort();
        } catch (const IniFile::Unreadable&) {
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) ||
            file.readAll() != QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            std::abort();
        return 0;
    }
    const QStringList sections = ini.readSections();
    QList<QPair<QString, QStringList>> keysBefore;
    for (const QString& section : sections)
        keysBefore.append({section, ini.readSectionKeys(section)});

    ini.writeString(QStringLiteral("Fuzz Section"), QStringLiteral("Fuzz Key"),
                    QStringLiteral("değer=1;x"));
    if (ini.readString(QStringLiteral("fuzz section"), QStringLiteral("FUZZ KEY")) !=
        QStringLiteral("değer=1;x"))
        std::abort();
    for (const auto& [section, keys] : keysBefore) {
        if (section.compare(QStringLiteral("Fuzz Section"), Qt::CaseInsensitive) == 0)
            continue;
        if (ini.readSectionKeys(section) != keys)
            std::abort();
    }
    return 0;
}
