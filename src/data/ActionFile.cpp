#include "data/ActionFile.h"

#include "data/Clock.h"
#include "data/Globals.h"
#include "data/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <exception>

Q_LOGGING_CATEGORY(lcData, "turnike.data", QtInfoMsg)

namespace {

const QString ActionSection = QStringLiteral("Liste");
constexpr int LowestSuffix = 10;
constexpr int HighestSuffix = 98;

QString keyWithSuffix(const QString& stamp, int suffix) {
    return stamp + QStringLiteral(" (") + QString::number(suffix) + QLatin1Char(')');
}

QSet<QString> foldedKeys(const IniFile& file) {
    QSet<QString> keys;
    for (const QString& key : file.readSectionKeys(ActionSection))
        keys.insert(key.toCaseFolded());
    return keys;
}

// The file this process wrote last, kept open between entries. The operator log writes
// several entries a second to one file; reading and rewriting the whole file for each made
// every entry dearer as the hour filled, and opening it for each entry still cost more than
// the entry. While nobody else has changed the file (the same file, with the size our last
// write left) and its last section is the action list, a new entry is appended at the end.
// Keys are then checked against the keys the file held when it was last read plus the keys
// written since under the current second; a clock set back ends the shortcut, and so does
// another file falling due.
class LastActionFile {
public:
    void append(const QString& path, const QDateTime& moment, const QString& text) {
        const QMutexLocker lock(&mutex_);
        if (canAppend(path, moment))
            appendAtEnd(moment, text);
        else
            rewrite(path, moment, text);
    }

private:
    bool canAppend(const QString& path, const QDateTime& moment) const {
        return file_.isOpen() && path == file_.path() && moment >= moment_ &&
               file_.isUnchangedOnDisk();
    }

    void appendAtEnd(const QDateTime& moment, const QString& text) {
        const QString stamp = RegionalDateTimeText(moment);
        const QString key = freeKey(stamp);
        file_.append(key, text);
        remember(moment, stamp, key);
    }

    void rewrite(const QString& path, const QDateTime& moment, const QString& text) {
        file_.close();
        stamp_.clear();
        createFolderOf(path);
        IniFile file(path);
        keysWhenRead_ = foldedKeys(file);
        const QString stamp = RegionalDateTimeText(moment);
        const QString key = freeKey(stamp);
        file.writeString(ActionSection, key, text);
        const QStringList sections = file.readSections();
        if (!sections.isEmpty() &&
            sections.back().compare(ActionSection, Qt::CaseInsensitive) == 0 && file_.open(path))
            remember(moment, stamp, key);
    }

    static void createFolderOf(const QString& path) {
        const QString folder = QFileInfo(path).path();
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
    }

    // A random suffix from 10 to 98 as the key's tail; when the second already holds that
    // key, the next free number. Once every number of the range is taken, the overflow
    // number keeps counting past 98, so a busy second does not search the range again for
    // each further entry.
    QString freeKey(const QString& stamp) {
        if (stamp != stamp_) {
            keysOfStamp_.clear();
            overflowFrom_ = 0;
        }
        if (overflowFrom_ == 0) {
            const int first = QRandomGenerator::global()->bounded(LowestSuffix, HighestSuffix + 1);
            const int range = HighestSuffix - LowestSuffix + 1;
            for (int step = 0; step < range; ++step) {
                QString key =
                    keyWithSuffix(stamp, LowestSuffix + (first - LowestSuffix + step) % range);
                if (!taken(key))
                    return key;
            }
            overflowFrom_ = HighestSuffix + 1;
        }
        for (;; ++overflowFrom_) {
            QString key = keyWithSuffix(stamp, overflowFrom_);
            if (!taken(key)) {
                ++overflowFrom_;
                return key;
            }
        }
    }

    bool taken(const QString& key) const {
        const QString folded = key.toCaseFolded();
        return keysWhenRead_.contains(folded) || keysOfStamp_.contains(folded);
    }

    void remember(const QDateTime& moment, const QString& stamp, const QString& key) {
        moment_ = moment;
        stamp_ = stamp;
        keysOfStamp_.insert(key.toCaseFolded());
    }

    QMutex mutex_;
    IniAppender file_; //!< closed while the next entry must read the file
    QDateTime moment_; //!< when we last wrote
    QString stamp_;    //!< the date and time text of the keys in keysOfStamp_
    QSet<QString> keysWhenRead_;
    QSet<QString> keysOfStamp_;
    int overflowFrom_ = 0; //!< 0 until the stamp's suffixes 10 to 98 are all taken
};

LastActionFile& lastActionFile() {
    static LastActionFile last;
    return last;
}

} // namespace

void AppendActionFile(const QString& fileName, const QString& text) {
    AppendActionFile(fileName, text, Now());
}

void AppendActionFile(const QString& fileName, const QString& text, const QDateTime& moment) {
    try {
        QString name = fileName;
        name.replace(QLatin1Char('/'), QLatin1Char('.'));
        const QString path = QDir(ProgramPath(QStringLiteral("Actions")))
                                 .filePath(name.section(QLatin1Char('\\'), -1));
        lastActionFile().append(path, moment, text);
    } catch (const std::exception& error) {
        qCDebug(lcData) << "action file not written:" << error.what();
    }
}
