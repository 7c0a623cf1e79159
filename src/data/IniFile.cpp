#include "data/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <stdexcept>

#include <sys/stat.h>

namespace {

bool isSectionHeader(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString sectionName(const QString& trimmed) {
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key of an entry line, or a null string for blank, comment and other lines.
QString entryKey(const QString& trimmed) {
    if (trimmed.startsWith(QLatin1Char(';')))
        return QString();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : trimmed.left(equals).trimmed();
}

QString entryValue(const QString& trimmed) {
    QString value = trimmed.mid(trimmed.indexOf(QLatin1Char('=')) + 1).trimmed();
    const bool quoted = value.size() >= 2 &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                        value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

// Where a section's lines are: the header line and one past its last entry line
// (trailing blank lines stay with the section that follows).
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
    bool found() const { return header >= 0; }
};

SectionSpan findSection(const QStringList& lines, const QString& section) {
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (isSectionHeader(trimmed)) {
            if (span.found())
                break;
            if (sameName(sectionName(trimmed), section)) {
                span.header = i;
                span.end = i + 1;
            }
        } else if (span.found() && !trimmed.isEmpty()) {
            span.end = i + 1;
        }
    }
    return span;
}

qsizetype findKey(const QStringList& lines, const SectionSpan& span, const QString& key) {
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (sameName(entryKey(lines[i].trimmed()), key))
            return i;
    }
    return -1;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QStringList IniFile::readLines() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void IniFile::writeLines(const QStringList& lines) const {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write " + path_.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.write((lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
    if (!file.commit())
        throw std::runtime_error("Cannot write " + path_.toStdString() + ": " +
                                 file.errorString().toStdString());
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const QStringList lines = readLines();
    const SectionSpan span = findSection(lines, section);
    if (!span.found())
        return defaultValue;
    const qsizetype at = findKey(lines, span, key);
    return at < 0 ? defaultValue : entryValue(lines[at].trimmed());
}

bool IniFile::keyExists(const QString& section, const QString& key) const {
    const QStringList lines = readLines();
    const SectionSpan span = findSection(lines, section);
    return span.found() && findKey(lines, span, key) >= 0;
}

QStringList IniFile::readSectionKeys(const QString& section) const {
    const QStringList lines = readLines();
    const SectionSpan span = findSection(lines, section);
    QStringList keys;
    for (qsizetype i = span.header + 1; span.found() && i < span.end; ++i) {
        const QString key = entryKey(lines[i].trimmed());
        if (!key.isNull())
            keys << key;
    }
    return keys;
}

QString IniFile::firstFreeKey(const QString& section,
                              const std::function<QString(int step)>& candidate) const {
    QSet<QString> taken;
    for (const QString& key : readSectionKeys(section))
        taken.insert(key.toCaseFolded());
    for (int step = 0;; ++step) {
        QString key = candidate(step);
        if (!taken.contains(key.toCaseFolded()))
            return key;
    }
}

QStringList IniFile::readSections() const {
    QStringList sections;
    for (const QString& line : readLines()) {
        const QString trimmed = line.trimmed();
        if (isSectionHeader(trimmed))
            sections << sectionName(trimmed);
    }
    return sections;
}

// An entry is one line: a line break inside a key or value would start a new entry.
static QString oneLine(QString text) {
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

static QString entryLine(const QString& key, const QString& value) {
    QString line;
    line.reserve(key.size() + 1 + value.size());
    line += oneLine(key);
    line += QLatin1Char('=');
    line += oneLine(value);
    return line;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QStringList lines = readLines();
    const QString entry = entryLine(key, value);
    const SectionSpan span = findSection(lines, section);
    if (!span.found()) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else if (const qsizetype at = findKey(lines, span, key); at >= 0) {
        lines[at] = entry;
    } else {
        lines.insert(span.end, entry);
    }
    writeLines(lines);
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    QStringList lines = readLines();
    const SectionSpan span = findSection(lines, section);
    if (!span.found())
        return;
    const qsizetype at = findKey(lines, span, key);
    if (at < 0)
        return;
    lines.removeAt(at);
    writeLines(lines);
}

bool IniAppender::open(const QString& path) {
    close();
    file_.setFileName(path);
    nativePath_ = QFile::encodeName(path);
    // Unbuffered: each entry goes to the file with one write, none is held back in memory.
    struct stat status {};
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        ::fstat(file_.handle(), &status) != 0) {
        close();
        return false;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    size_ = status.st_size;
    return true;
}

void IniAppender::close() {
    file_.close();
    size_ = -1;
}

bool IniAppender::isUnchangedOnDisk() const {
    struct stat status {};
    return file_.isOpen() && ::stat(nativePath_.constData(), &status) == 0 &&
           status.st_dev == device_ && status.st_ino == inode_ && status.st_size == size_;
}

void IniAppender::append(const QString& key, const QString& value) {
    const QByteArray line = entryLine(key, value).toUtf8() + "\r\n";
    if (file_.write(line) == line.size()) {
        size_ += line.size();
        return;
    }
    const std::string error =
        "Cannot write " + path().toStdString() + ": " + file_.errorString().toStdString();
    close();
    throw std::runtime_error(error);
}
