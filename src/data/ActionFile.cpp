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
#include <cerrno>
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

// The date and time texts of folded keys: each key without its " (n)" tail.
QSet<QString> stampsOf(const QSet<QString>& foldedKeys) {
    QSet<QString> stamps;
    for (const QString& key : foldedKeys)
        stamps.insert(key.left(key.lastIndexOf(QLatin1String(" ("))));
    return stamps;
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
        const int suffix = freeSuffix(stamp);
        file_.append(keyWithSuffix(stamp, suffix), text);
        remember(moment, stamp, suffix);
    }

    void rewrite(const QString& path, const QDateTime& moment, const QString& text) {
        file_.close();
        stamp_.clear();
        createFolderOf(path);
        IniFile file(path);
        keysWhenRead_ = foldedKeys(file);
        stampsWhenRead_ = stampsOf(keysWhenRead_);
        const QString stamp = RegionalDateTimeText(moment);
        const int suffix = freeSuffix(stamp);
        file.writeString(ActionSection, keyWithSuffix(stamp, suffix), text);
        const QStringList sections = file.readSections();
        if (!sections.isEmpty() &&
            sections.back().compare(ActionSection, Qt::CaseInsensitive) == 0 && file_.open(path))
            remember(moment, stamp, suffix);
    }

    static void createFolderOf(const QString& path) {
        const QString folder = QFileInfo(path).path();
        errno = 0;
        if (!QDir().mkpath(folder))
            throw std::runtime_error("Cannot create " + folder.toStdString() + ": " +
                                     qt_error_string(errno).toStdString());
    }

    // A random suffix from 10 to 98 as the key's tail; when the second already holds that
    // key, the next free number. Once every number of the range is taken, the overflow
    // number keeps counting past 98, so a busy second does not search the range again for
    // each further entry.
    int freeSuffix(const QString& stamp) {
        if (stamp != stamp_) {
            suffixesOfStamp_.clear();
            overflowFrom_ = 0;
            foldedStamp_ = stamp.toCaseFolded();
            stampWasRead_ = stampsWhenRead_.contains(foldedStamp_);
        }
        if (overflowFrom_ == 0) {
            const int first = QRandomGenerator::global()->bounded(LowestSuffix, HighestSuffix + 1);
            const int range = HighestSuffix - LowestSuffix + 1;
            for (int step = 0; step < range; ++step) {
                const int suffix = LowestSuffix + (first - LowestSuffix + step) % range;
                if (!taken(suffix))
                    return suffix;
            }
            overflowFrom_ = HighestSuffix + 1;
        }
        while (taken(overflowFrom_))
            ++overflowFrom_;
        return overflowFrom_++;
    }

    // The suffix only adds digits and punctuation: the folded key is the folded stamp with it.
    bool taken(int suffix) const {
        return suffixesOfStamp_.contains(suffix) ||
               (stampWasRead_ && keysWhenRead_.contains(keyWithSuffix(foldedStamp_, suffix)));
    }

    void remember(const QDateTime& moment, const QString& stamp, int suffix) {
        moment_ = moment;
        stamp_ = stamp;
        suffixesOfStamp_.insert(suffix);
    }

    QMutex mutex_;
    IniAppender file_;    //!< closed while the next entry must read the file
    QDateTime moment_;    //!< when we last wrote
    QString stamp_;       //!< the date and time text of the keys of suffixesOfStamp_
    QString foldedStamp_; //!< the stamp of the last key search, case-folded
    QSet<QString> keysWhenRead_;
    QSet<QString> stampsWhenRead_; //!< the date and time texts of keysWhenRead_
    bool stampWasRead_ = false;    //!< whether foldedStamp_ is among them
    QSet<int> suffixesOfStamp_;
    int overflowFrom_ = 0; //!< 0 until the stamp's suffixes 10 to 98 are all taken
};

// The path of the action file `fileName`; the last one is kept, as one file takes every
// entry of an hour.
QString actionFilePath(const QString& fileName) {
    thread_local QString lastName, lastFolder, lastPath;
    const QString folder = ProgramFolder();
    if (fileName != lastName || folder != lastFolder || lastPath.isNull()) {
        QString name = fileName;
        name.replace(QLatin1Char('/'), QLatin1Char('.'));
        lastPath = QDir(ProgramPath(QStringLiteral("Actions")))
                       .filePath(name.section(QLatin1Char('\\'), -1));
        lastName = fileName;
        lastFolder = folder;
    }
    return lastPath;
}

LastActionFile& lastActionFile() {
    static LastActionFile last;
    return last;
}

} // namespace

std::optional<QString> AppendActionFile(const QString& fileName, const QString& text) {
    return AppendActionFile(fileName, text, Now());
}

std::optional<QString> AppendActionFile(const QString& fileName, const QString& text,
                                        const QDateTime& moment) {
    try {
        lastActionFile().append(actionFilePath(fileName), moment, text);
        return std::nullopt;
    } catch (const std::exception& error) {
        qCDebug(lcData) << "action file not written:" << error.what();
        return QString::fromUtf8(error.what());
    }
}
