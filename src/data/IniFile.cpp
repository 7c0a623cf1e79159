/*
 * Reads and edits INI files line by line, keeping comments, order and any untouched lines as they
 * are. Every read decodes the whole file, detecting UTF-16 by its mark, else UTF-8 with or without
 * a mark, else Windows-1254. Every write encodes back into the encoding that was read, with CRLF
 * line ends, through QSaveFile. Section and key names match without regard to case, and only the
 * first section with a given name is used. IniAppender keeps a file open for appending entries and
 * can tell whether the file on disk still matches what it wrote.
 */
#include "data/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// Both ends must be brackets after trimming, so "[Db] ;x" is not a header.
bool isSectionHeader(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString sectionName(const QString& trimmed) {
    // The name inside the brackets is trimmed too: "[ Db ]" gives "Db".
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key of an entry line, or a null string for blank, comment and other lines.
QString entryKey(const QString& trimmed) {
    // Comment lines and lines without "=" answer a null key. "=x" answers an empty but non-null
    // key.
    if (trimmed.startsWith(QLatin1Char(';')))
        return QString();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : trimmed.left(equals).trimmed();
}

QString entryValue(const QString& trimmed) {
    // The value starts after the first "=", so a value may hold more: "a = b=c" gives "b=c".
    QString value = trimmed.mid(trimmed.indexOf(QLatin1Char('=')) + 1).trimmed();
    // Only a matching pair of quotes is removed: 'x' gives x, while "x' stays as it is.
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

// The scan stops at the first header after the match, so later sections with the same name are
// never read or written. Blank lines do not move end but comment lines do, so blank lines after
// the last entry fall to the next section.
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
    // Only lines inside the span are searched. The first matching key wins.
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (sameName(entryKey(lines[i].trimmed()), key))
            return i;
    }
    return -1;
}

using Encoding = IniFile::Encoding;

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LittleEndianMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray Utf16BigEndianMark = QByteArrayLiteral("\xFE\xFF");

// Windows-1254 from 0x80 to 0x9F; 0 where the code page defines no character.
constexpr char16_t Windows1254High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178,
};

// Windows-1254 from 0xA0 is Latin-1 but for six Turkish letters.
char16_t windows1254Char(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    // Bytes 0x80 to 0x9F come from the table, where 0 marks an undefined code.
    if (byte < 0xA0)
        return Windows1254High[byte - 0x80];
    switch (byte) {
    case 0xD0:
        return 0x011E; // Ğ
    case 0xDD:
        return 0x0130; // İ
    case 0xDE:
        return 0x015E; // Ş
    case 0xF0:
        return 0x011F; // ğ
    case 0xFD:
        return 0x0131; // ı
    case 0xFE:
        return 0x015F; // ş
    default:
        // Every other byte from 0xA0 up has the same value as its Unicode code point.
        return byte;
    }
}

bool isWindows1254Text(unsigned char byte) {
    // NUL and undefined codes make the file not Windows-1254 text.
    return byte != 0 && windows1254Char(byte) != 0;
}

std::optional<char> windows1254Byte(QChar character) {
    // Reverse lookup by trying every byte from 1, so a NUL character never finds a byte and makes
    // the write throw.
    for (int byte = 1; byte < 0x100; ++byte)
        if (windows1254Char(static_cast<unsigned char>(byte)) == character.unicode())
            return static_cast<char>(byte);
    return std::nullopt;
}

bool isUtf8Text(const QByteArray& line) {
    // The UTF-8 decoder accepts NUL bytes, so a line holding one is rejected here as not text.
    if (line.contains('\0'))
        return false;
    // Each line is checked on its own. Splitting on '\n' cannot cut a UTF-8 sequence, because that
    // byte never occurs inside one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(line);
    return !decoder.hasError();
}

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
    qsizetype badLine = 0; //!< the first line that is not text (1-based); 0 when all is text
};

Decoded decodeUtf16(const QByteArray& bytes, QStringDecoder::Encoding encoding, Encoding as) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    // mid(2) skips the two-byte mark.
    Decoded decoded{decoder.decode(bytes.mid(2)), as, 0};
    if (decoder.hasError() || decoded.text.contains(QChar(0))) {
        qsizetype bad = decoded.text.indexOf(QChar::ReplacementCharacter);
        if (bad < 0)
            bad = decoded.text.indexOf(QChar(0));
        decoded.badLine = decoded.text.left(bad).count(QLatin1Char('\n')) + 1;
    }
    return decoded;
}

Decoded decode(const QByteArray& bytes) {
    // UTF-16 marks are checked before any UTF-8 test.
    if (bytes.startsWith(Utf16LittleEndianMark))
        return decodeUtf16(bytes, QStringDecoder::Utf16LE, Encoding::Utf16LittleEndian);
    if (bytes.startsWith(Utf16BigEndianMark))
        return decodeUtf16(bytes, QStringDecoder::Utf16BE, Encoding::Utf16BigEndian);
    const bool marked = bytes.startsWith(Utf8Mark);
    const QByteArray body = marked ? bytes.mid(Utf8Mark.size()) : bytes;
    const QList<QByteArray> lines = body.split('\n');
    const auto notUtf8 = std::find_if_not(lines.begin(), lines.end(), isUtf8Text);
    if (notUtf8 == lines.end())
        return {QString::fromUtf8(body), marked ? Encoding::Utf8WithMark : Encoding::Utf8, 0};
    // A file with the UTF-8 mark is never reread as Windows-1254; an invalid line in it is
    // reported instead.
    if (marked)
        return {QString(), Encoding::Utf8WithMark, notUtf8 - lines.begin() + 1};
    Decoded decoded{QString(), Encoding::Windows1254, 0};
    decoded.text.reserve(body.size());
    for (qsizetype line = 0; line < lines.size(); ++line) {
        for (const char byte : lines[line]) {
            if (!isWindows1254Text(static_cast<unsigned char>(byte)))
                return {QString(), Encoding::Windows1254, line + 1};
            decoded.text += QChar(windows1254Char(static_cast<unsigned char>(byte)));
        }
        // No newline is added after the last piece, so splitting and joining give back the same
        // text.
        if (line + 1 < lines.size())
            decoded.text += QLatin1Char('\n');
    }
    return decoded;
}

QByteArray encodeWindows1254(const QString& text, const QString& path) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar character : text) {
        const std::optional<char> byte = windows1254Byte(character);
        // The throw comes before QSaveFile opens, so the file on disk is left unchanged.
        if (!byte)
            throw std::runtime_error((QStringLiteral("Cannot write ") + path +
                                      QStringLiteral(": the character ") + character +
                                      QStringLiteral(" has no code in Windows-1254, the "
                                                     "encoding of the file"))
                                         .toStdString());
        bytes += *byte;
    }
    return bytes;
}

QByteArray encode(const QString& text, Encoding encoding, const QString& path) {
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8WithMark:
        return Utf8Mark + text.toUtf8();
    case Encoding::Utf16LittleEndian:
        // WriteBom writes the UTF-16 mark back, so the file keeps the form it was read in.
        return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(text);
    case Encoding::Utf16BigEndian:
        return QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom)(text);
    case Encoding::Windows1254:
        return encodeWindows1254(text, path);
    }
    // Reached only by a value outside the enum; such text is written as UTF-8.
    return text.toUtf8();
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

// Only Unreadable is caught; other exceptions pass through. A file that is missing or cannot be
// opened gives nullopt, because it reads as empty.
std::optional<QString> IniFile::readError() const {
    try {
        readText();
        return std::nullopt;
    } catch (const Unreadable& error) {
        return QString::fromUtf8(error.what());
    }
}

IniFile::Text IniFile::readText() const {
    QFile file(path_);
    // A missing file reads as no lines, so the first writeString creates it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Decoded decoded = decode(file.readAll());
    // An undecodable file throws rather than reading as empty, so no write can replace a file it
    // could not read. The message tells the user the file was not changed.
    if (decoded.badLine > 0)
        throw Unreadable(QStringLiteral("\"%1\" okunamıyor: %2. satırı ne UTF-8 ne "
                                        "Windows-1254 metni. Dosya değiştirilmedi.")
                             .arg(path_)
                             .arg(decoded.badLine)
                             .toStdString());
    QString text = decoded.text;
    // A U+FEFF left at the start of the decoded text would otherwise become part of the first
    // line's name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty last element. Dropping it stops every save from adding a
    // blank line: "a=1\r\n" reads as ["a=1"] and is written back as "a=1\r\n".
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return {lines, decoded.encoding};
}

void IniFile::writeText(const Text& text) const {
    // The file is always written with CRLF and a final CRLF, whatever line ends it had.
    const QByteArray bytes = encode(text.lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"),
                                    text.encoding, path_);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write " + path_.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.write(bytes);
    if (!file.commit())
        throw std::runtime_error("Cannot write " + path_.toStdString() + ": " +
                                 file.errorString().toStdString());
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const QStringList lines = readText().lines;
    const SectionSpan span = findSection(lines, section);
    if (!span.found())
        return defaultValue;
    const qsizetype at = findKey(lines, span, key);
    return at < 0 ? defaultValue : entryValue(lines[at].trimmed());
}

bool IniFile::keyExists(const QString& section, const QString& key) const {
    const QStringList lines = readText().lines;
    const SectionSpan span = findSection(lines, section);
    return span.found() && findKey(lines, span, key) >= 0;
}

QStringList IniFile::readSectionKeys(const QString& section) const {
    const QStringList lines = readText().lines;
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
    // Case folding matches how keys are found, so a candidate that differs from a used key only by
    // case counts as taken.
    QSet<QString> taken;
    for (const QString& key : readSectionKeys(section))
        taken.insert(key.toCaseFolded());
    // The loop ends only when candidate returns a key that is not taken.
    for (int step = 0;; ++step) {
        QString key = candidate(step);
        if (!taken.contains(key.toCaseFolded()))
            return key;
    }
}

QStringList IniFile::readSections() const {
    QStringList sections;
    for (const QString& line : readText().lines) {
        const QString trimmed = line.trimmed();
        if (isSectionHeader(trimmed))
            sections << sectionName(trimmed);
    }
    return sections;
}

// An entry is one line: a line break inside a key or value would start a new entry.
static QString oneLine(QString text) {
    // Most keys and values have no line break and are returned unchanged.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    // CRLF is replaced first so the pair becomes one space, not two: "a\r\nb" gives "a b".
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

// Each call reads and rewrites the whole file. An existing entry line is replaced in place, so any
// quotes or spacing it had are lost.
void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Text text = readText();
    QStringList& lines = text.lines;
    const QString entry = entryLine(key, value);
    const SectionSpan span = findSection(lines, section);
    if (!span.found()) {
        // A missing section is added at the end of the file, followed by its entry.
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else if (const qsizetype at = findKey(lines, span, key); at >= 0) {
        lines[at] = entry;
    } else {
        // A new key goes right after the section's last non-blank line, ahead of the blank lines
        // that separate it from the next section.
        lines.insert(span.end, entry);
    }
    writeText(text);
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Text text = readText();
    QStringList& lines = text.lines;
    const SectionSpan span = findSection(lines, section);
    if (!span.found())
        return;
    const qsizetype at = findKey(lines, span, key);
    // Nothing is written when the section or key is absent, so the file keeps its bytes.
    if (at < 0)
        return;
    lines.removeAt(at);
    writeText(text);
}

bool IniAppender::open(const QString& path) {
    // Closing first resets the state when the appender is opened again on another path.
    close();
    file_.setFileName(path);
    nativePath_ = QFile::encodeName(path);
    // Unbuffered: each entry goes to the file with one write, none is held back in memory.
    struct stat status {};
    // fstat on the opened handle records which file was opened and its size at that moment.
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
    // A size of -1 marks the appender as closed.
    size_ = -1;
}

bool IniAppender::isUnchangedOnDisk() const {
    struct stat status {};
    // stat by path, not by handle: a file renamed away or replaced shows another device or inode,
    // and one written by others shows another size. For example, opened at 100 bytes and given one
    // 10-byte line, size_ is 110 and the file must show 110.
    return file_.isOpen() && ::stat(nativePath_.constData(), &status) == 0 &&
           status.st_dev == device_ && status.st_ino == inode_ && status.st_size == size_;
}

void IniAppender::append(const QString& key, const QString& value) {
    // Entries are always appended as UTF-8 with CRLF.
    const QByteArray line = entryLine(key, value).toUtf8() + "\r\n";
    // size_ grows only on a complete write, so it keeps matching the bytes this appender wrote.
    if (file_.write(line) == line.size()) {
        size_ += line.size();
        return;
    }
    const std::string error =
        "Cannot write " + path().toStdString() + ": " + file_.errorString().toStdString();
    // Closing before the throw makes isUnchangedOnDisk answer false from then on.
    close();
    throw std::runtime_error(error);
}
