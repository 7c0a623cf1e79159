#include "db/ConnectionString.h"

#include "db/Error.h"

#include <QDir>

namespace db {

namespace {

const QString kEmbeddedPrefix = QStringLiteral("embedded:");

struct Synonym {
    const char* alias;
    const char* canonical;
};

// OLE DB and ODBC spellings of the same keys, all lower case.
constexpr Synonym kSynonyms[] = {
    {"uid", "user id"},        {"user", "user id"},
    {"pwd", "password"},       {"database", "initial catalog"},
    {"server", "data source"}, {"address", "data source"},
    {"addr", "data source"},
};

QString canonicalKey(const QString& key) {
    const QString k = key.simplified().toLower();
    for (const Synonym& s : kSynonyms) {
        if (k == QLatin1String(s.alias))
            return QString::fromLatin1(s.canonical);
    }
    return k;
}

bool isPasswordKey(const QString& key) {
    return canonicalKey(key) == QLatin1String("password");
}

// One key=value segment of a connection string, with the position of its value in the text.
struct Segment {
    QString key;
    QString value;
    qsizetype valueBegin = 0; // first character of the value as written (quotes included)
    qsizetype valueEnd = 0;   // one past its last character
    bool hasEquals = false;
    bool closed = true;          // false when a quoted value runs to the end of the text
    bool textAfterQuote = false; // a quoted value followed by more than blanks
};

bool opensQuotedValue(QChar first) {
    return first == QLatin1Char('"') || first == QLatin1Char('\'') || first == QLatin1Char('{');
}

// A value that an unquoted reading would cut at a ";", take as quoted, or trim.
bool needsQuotes(const QString& value) {
    return value.contains(QLatin1Char(';')) || (!value.isEmpty() && opensQuotedValue(value[0])) ||
           value != value.trimmed();
}

QChar closingQuote(QChar open) {
    return open == QLatin1Char('{') ? QLatin1Char('}') : open;
}

// Reads a quoted value starting at text[pos] (the opening quote); a doubled closing quote
// stands for one. Leaves pos after the closing quote.
QString readQuoted(const QString& text, qsizetype& pos, bool& closed) {
    const QChar close = closingQuote(text[pos]);
    QString value;
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == close) {
            if (pos + 1 < text.size() && text[pos + 1] == close) {
                value += close;
                pos += 2;
                continue;
            }
            ++pos;
            closed = true;
            return value;
        }
        value += text[pos++];
    }
    closed = false;
    return value;
}

// Splits `text` into segments; the scan never fails, so it also serves masking of text that
// is not well formed.
QList<Segment> scan(const QString& text) {
    QList<Segment> segments;
    qsizetype pos = 0;
    while (pos < text.size()) {
        Segment seg;
        const qsizetype keyBegin = pos;
        while (pos < text.size() && text[pos] != QLatin1Char('=') && text[pos] != QLatin1Char(';'))
            ++pos;
        seg.key = text.mid(keyBegin, pos - keyBegin).trimmed();
        if (pos < text.size() && text[pos] == QLatin1Char('=')) {
            seg.hasEquals = true;
            ++pos;
            while (pos < text.size() && text[pos].isSpace())
                ++pos;
            seg.valueBegin = pos;
            const bool quoted = pos < text.size() && opensQuotedValue(text[pos]);
            if (quoted) {
                seg.value = readQuoted(text, pos, seg.closed);
                seg.valueEnd = pos;
                while (pos < text.size() && text[pos] != QLatin1Char(';')) {
                    if (!text[pos].isSpace()) {
                        seg.textAfterQuote = true;
                        seg.valueEnd = pos + 1; // masking then covers the stray text too
                    }
                    ++pos;
                }
            } else {
                while (pos < text.size() && text[pos] != QLatin1Char(';'))
                    ++pos;
                seg.valueEnd = pos;
                seg.value = text.mid(seg.valueBegin, pos - seg.valueBegin).trimmed();
            }
        }
        if (pos < text.size())
            ++pos; // the ';'
        if (seg.hasEquals || !seg.key.isEmpty())
            segments.append(seg);
    }
    return segments;
}

bool isFreeTds(const QString& driver) {
    return driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive);
}

// An ODBC attribute value, braced when it holds characters that would end or open one, and
// when it starts with a quote (which some readers, this one included, take as quoting).
QString odbcValue(const QString& value) {
    const bool needsBraces =
        needsQuotes(value) || value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}'));
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    cs.text_ = text;
    for (const Segment& seg : scan(text)) {
        if (!seg.hasEquals || seg.key.isEmpty()) {
            throw Error(QStringLiteral("Invalid connection string attribute \"%1\".")
                            .arg(seg.hasEquals ? QStringLiteral("=") : seg.key),
                        QStringLiteral("01S00"), 0);
        }
        if (!seg.closed || seg.textAfterQuote) {
            throw Error(QStringLiteral("Malformed quoted value of connection string key \"%1\".")
                            .arg(seg.key),
                        QStringLiteral("01S00"), 0);
        }
        const QString key = canonicalKey(seg.key);
        auto existing = std::find_if(cs.pairs_.begin(), cs.pairs_.end(),
                                     [&key](const auto& p) { return p.first == key; });
        if (existing != cs.pairs_.end())
            existing->second = seg.value; // the last occurrence wins, as in OLE DB
        else
            cs.pairs_.append({key, seg.value});
    }
    return cs;
}

QString ConnectionString::value(const QString& key) const {
    const QString k = canonicalKey(key);
    for (const auto& p : pairs_) {
        if (p.first == k)
            return p.second;
    }
    return {};
}

bool ConnectionString::contains(const QString& key) const {
    const QString k = canonicalKey(key);
    return std::any_of(pairs_.begin(), pairs_.end(), [&k](const auto& p) { return p.first == k; });
}

bool ConnectionString::isEmbedded() const {
    return dataSource().startsWith(kEmbeddedPrefix, Qt::CaseInsensitive);
}

QString ConnectionString::embeddedFolder(const QString& programFolder) const {
    const QString folder = dataSource().mid(kEmbeddedPrefix.size()).trimmed();
    const QDir base(programFolder.isEmpty() ? QDir::currentPath() : programFolder);
    return QDir::cleanPath(base.absoluteFilePath(folder));
}

QString ConnectionString::toOdbc(const QString& driver) const {
    QStringList parts{QStringLiteral("DRIVER={%1}").arg(driver)};
    QString server = dataSource();
    QString port;
    if (isFreeTds(driver) && server.contains(QLatin1Char(','))) {
        port = server.section(QLatin1Char(','), 1).trimmed();
        server = server.section(QLatin1Char(','), 0, 0).trimmed();
    }
    parts << QStringLiteral("SERVER=") + odbcValue(server);
    if (!port.isEmpty())
        parts << QStringLiteral("Port=") + odbcValue(port);
    if (!initialCatalog().isEmpty())
        parts << QStringLiteral("DATABASE=") + odbcValue(initialCatalog());
    if (!userId().isEmpty())
        parts << QStringLiteral("UID=") + odbcValue(userId());
    if (!password().isEmpty())
        parts << QStringLiteral("PWD=") + odbcValue(password());
    if (value(QStringLiteral("Integrated Security"))
            .compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0)
        parts << QStringLiteral("Trusted_Connection=Yes");
    if (isFreeTds(driver))
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(QLatin1Char(';'));
}

QString ConnectionString::masked() const {
    return maskPasswords(text_);
}

QString quoteValue(const QString& value) {
    if (!needsQuotes(value))
        return value;
    const bool singleQuotes =
        value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''));
    const QString quote = singleQuotes ? QStringLiteral("'") : QStringLiteral("\"");
    QString inner = value;
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

QString maskPasswords(const QString& text) {
    QString out = text;
    const QList<Segment> segments = scan(text);
    // Replace from the back so earlier positions stay valid.
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->hasEquals && isPasswordKey(it->key) && it->valueEnd > it->valueBegin)
            out.replace(it->valueBegin, it->valueEnd - it->valueBegin, QStringLiteral("***"));
    }
    return out;
}

} // namespace db
