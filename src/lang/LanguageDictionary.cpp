/*
 * Keeps the session's translation dictionary in process-wide state and reads and writes LANGDICT
 * through the setup connection. LoadDictionary checks UserLang, adds its column, fills the
 * interface cache and installs LookupTranslation as the translator. The accepted language gates
 * everything: while it is empty, lookups return their input and nothing is written. Statements are
 * composed as SQL text, with the letters-only language bracket-quoted and every value passed
 * through SqlQuote.
 */
#include "lang/LanguageDictionary.h"

#include "data/FoldTurkish.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

#include <QLoggingCategory>
#include <QMap>

Q_LOGGING_CATEGORY(lcLang, "turnike.lang", QtInfoMsg)

namespace {

// The statements of the dictionary may wait long on a busy setup database.
constexpr int CommandTimeoutSeconds = 3000;
// Language codes are short names such as "EN"; the LANGCODE column holds at most five.
constexpr int LongestLanguageCode = 5;

// Both maps are keyed by folded text, and QMap keeps keys sorted, which fixes the order firstKeyOf
// scans in.
struct Dictionary {
    QString language; //!< the accepted column name; empty: no dictionary serves the session
    QMap<QString, QString> interfaceTexts;
    QMap<QString, QString> messages;
};

Dictionary& dictionary() {
    static Dictionary instance;
    return instance;
}

QMap<QString, QString>& cacheOf(TextKind kind) {
    return kind == TextKind::Interface ? dictionary().interfaceTexts : dictionary().messages;
}

// This service registers its texts under an empty application name.
QString quotedApplicationName() {
    return SqlQuote(QString());
}

QString languageColumn() {
    return QLatin1Char('[') + dictionary().language + QLatin1Char(']');
}

// The enum's integer value is what the TYPE column stores, matching the literal TYPE = 0 and TYPE
// = 1 in the queries.
QString kindNumber(TextKind kind) {
    return QString::number(static_cast<int>(kind));
}

// A translation may be in any script (Russian, Arabic, Thai, Persian…), so it goes in as a
// Unicode literal: a plain one would pass through the database's code page.
QString translationLiteral(const QString& translation) {
    return translation.isEmpty() ? SqlQuote(translation) : QLatin1Char('N') + SqlQuote(translation);
}

TVestaraDB& setupConnection() {
    if (!FSDM)
        throw std::logic_error("The language dictionary needs the shared data module.");
    return *FSDM->DBSetup;
}

// Commands run with a long time-out, the connection being opened first when closed.
void runCommand(const QString& sql) {
    TVestaraDB& setup = setupConnection();
    setup.Open();
    db::Connection& connection = setup.connection();
    // The previous time-out is put back on both the normal and the exception path, so later
    // statements on the shared connection keep their own time-out.
    const int previous = connection.commandTimeout();
    connection.setCommandTimeout(CommandTimeoutSeconds);
    try {
        setup.Execute(sql);
    } catch (...) {
        connection.setCommandTimeout(previous);
        throw;
    }
    connection.setCommandTimeout(previous);
}

// Between 1 and 5 ASCII letters only. Because the code later becomes a bracketed column name,
// brackets, quotes and spaces never reach the SQL text through it.
bool isPlainLanguageCode(const QString& code) {
    if (code.isEmpty() || code.size() > LongestLanguageCode)
        return false;
    for (const QChar letter : code) {
        const char16_t c = letter.unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

// The code as LANGCODE spells it, when the table lists it; else empty.
QString listedLanguage(const QString& code) {
    if (!isPlainLanguageCode(code))
        return QString();
    // Read on every load; each listed value is trimmed and letter-checked before a
    // case-insensitive match, so "en" comes back as "EN" when the table spells it so.
    const db::Result codes =
        setupConnection().Query(QStringLiteral("SELECT LANGCODE FROM LANGCODE"));
    for (int row = 0; row < codes.rowCount(); ++row) {
        const QString listed = codes.value(row, 0).toString().trimmed();
        if (isPlainLanguageCode(listed) && listed.compare(code, Qt::CaseInsensitive) == 0)
            return listed;
    }
    return QString();
}

// `code` may be UserLang itself, so the message is composed before the session changes.
void refuseLanguage(const QString& code) {
    const QString message = QStringLiteral("Dil kodu tanımlı değil : ") + code +
                            QStringLiteral("\rProgram Türkçe devam ediyor.");
    UserLang = QStringLiteral("tr");
    ForeignLanguage = false;
    // FSDM is tested because a code that is not plain letters is refused before any database
    // access has required the data module.
    if (FSDM)
        FSDM->DB->eUserLang = UserLang;
    ShowWarningMessage(message);
}

// Adds the NVARCHAR(500) column only when sys.columns lacks it, so loading the same language again
// changes nothing; the lines are joined with carriage returns.
QString languageColumnStatement(const QString& language) {
    return QStringList(
               {QStringLiteral("IF NOT EXISTS(SELECT * FROM sys.columns c"),
                QStringLiteral("where c.object_id = OBJECT_ID('LANGDICT')"),
                QStringLiteral("and name = ") + SqlQuote(language) + QLatin1Char(')'),
                QStringLiteral("  ALTER TABLE LANGDICT"),
                QStringLiteral("    ADD [") + language + QStringLiteral("] NVARCHAR(500) NULL")})
        .join(QLatin1Char('\r'));
}

void loadInterfaceTexts() {
    const QString column = languageColumn();
    QMap<QString, QString>& cache = dictionary().interfaceTexts;
    // The cache is emptied first, so after a failed read it holds only the rows read so far;
    // LoadDictionary then clears the language so that partial cache serves no lookup.
    cache.clear();
    QString lastKey;
    try {
        // Rows without a translation (NULL or empty) are left out, and rows with a NULL
        // application name count as this program's own.
        const db::Result rows = setupConnection().Query(
            QStringLiteral("SELECT TR, ") + column +
            QStringLiteral(" FROM LANGDICT WHERE (APPNAME = ") + quotedApplicationName() +
            QStringLiteral(" OR APPNAME IS NULL) AND  TYPE = 0 AND ISNULL(") + column +
            QStringLiteral(",'') <> '' ORDER BY TR"));
        for (int row = 0; row < rows.rowCount(); ++row) {
            lastKey = FoldTurkish(rows.value(row, 0).toString());
            // Several TR values can fold to one key; the check keeps the first in TR order rather
            // than letting later rows overwrite it.
            if (!cache.contains(lastKey))
                cache.insert(lastKey, rows.value(row, 1).toString());
        }
    } catch (const db::Error& error) {
        throw db::Error(error.message() + QLatin1Char('\r') + lastKey, error.sqlState(),
                        error.nativeError());
    }
}

// Only a cache hit avoids the database. When no matching row has a translation, nothing is cached
// and the folded text is answered, so the next lookup of that text queries again. Database errors
// also answer the folded text.
QString lookUpMessage(const QString& folded) {
    QMap<QString, QString>& cache = dictionary().messages;
    if (const auto hit = cache.constFind(folded); hit != cache.constEnd())
        return *hit;
    QString answer = folded;
    const QString column = languageColumn();
    try {
        const db::Result rows = setupConnection().Query(
            QStringLiteral("SELECT TR, ") + column + QStringLiteral(" FROM LANGDICT WHERE TR = ") +
            SqlQuote(folded) + QStringLiteral(" AND TYPE = 1 AND ISNULL(") + column +
            QStringLiteral(",'') <> '' ORDER BY TR"));
        // Each row is cached under its TR as returned; answer ends as the translation of the last
        // row whose TR was not cached yet.
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString source = rows.value(row, 0).toString();
            if (cache.contains(source))
                continue;
            answer = rows.value(row, 1).toString();
            cache.insert(source, answer);
        }
    } catch (const db::Error&) {
    }
    return answer;
}

// The insert of a missing row: interface texts are this program's own (empty application
// name); a message counts as present when its text is already a source or a translation.
QString insertStatement(const QString& source, TextKind kind, const QString& translation) {
    const QString quoted = SqlQuote(source);
    const QString type = kindNumber(kind);
    const QString column = languageColumn();
    if (kind == TextKind::Interface)
        return QStringLiteral("IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [APPNAME] = ") +
               quotedApplicationName() + QStringLiteral(" AND [TYPE]=") + type +
               QStringLiteral(" AND [TR] = ") + quoted +
               QStringLiteral(")) INSERT INTO [LANGDICT] (APPNAME,[TYPE],TR,") + column +
               QStringLiteral(") VALUES (") + quotedApplicationName() + QLatin1Char(',') + type +
               QLatin1Char(',') + quoted + QLatin1Char(',') + translationLiteral(translation) +
               QLatin1Char(')');
    return QStringLiteral("IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [TYPE]=") + type +
           QStringLiteral(" AND [TR] = ") + quoted + QStringLiteral(" OR ") + column +
           QLatin1Char('=') + quoted + QStringLiteral(")) INSERT INTO [LANGDICT] ([TYPE],TR,") +
           column + QStringLiteral(") VALUES (") + type + QLatin1Char(',') + quoted +
           QLatin1Char(',') + translationLiteral(translation) + QLatin1Char(')');
}

QString updateStatement(const QString& source, TextKind kind, const QString& translation) {
    QString sql = QStringLiteral("UPDATE LANGDICT SET ") + languageColumn() +
                  QStringLiteral(" = ") + translationLiteral(translation) +
                  QStringLiteral(" WHERE ");
    if (kind == TextKind::Interface)
        sql += QStringLiteral("APPNAME = ") + quotedApplicationName() + QStringLiteral(" AND ");
    return sql + QStringLiteral("[TYPE]=") + kindNumber(kind) + QStringLiteral(" AND TR = ") +
           SqlQuote(source);
}

// A linear scan in key order: the first key whose value equals the displayed text wins. For
// example, if keys "A" and "B" both map to "x", then "x" yields "A".
QString firstKeyOf(const QMap<QString, QString>& cache, const QString& displayed) {
    if (!ForeignLanguage || dictionary().language.isEmpty())
        return displayed;
    for (auto entry = cache.constBegin(); entry != cache.constEnd(); ++entry)
        if (entry.value() == displayed)
            return entry.key();
    return displayed;
}

} // namespace

void LoadDictionary() {
    // The translator is installed and the language cleared before any check, so a Turkish or
    // refused session still goes through LookupTranslation, which then answers every text
    // unchanged.
    SetTranslator(&LookupTranslation);
    dictionary().language.clear();
    if (UserLang.isEmpty() || UserLang.toUpper() == QLatin1String("TR"))
        return;
    const QString language = listedLanguage(UserLang);
    if (language.isEmpty()) {
        refuseLanguage(UserLang);
        return;
    }
    // The column must exist before it is read. The language is set only afterwards, so a failing
    // ALTER leaves no dictionary active, yet before loadInterfaceTexts, whose queries name the
    // column.
    runCommand(languageColumnStatement(language));
    dictionary().language = language;
    try {
        loadInterfaceTexts();
    } catch (...) {
        dictionary().language.clear();
        throw;
    }
    dictionary().messages.clear();
    qCDebug(lcLang) << "dictionary" << language << "loaded:" << dictionary().interfaceTexts.size()
                    << "interface texts";
}

QString DictionaryLanguage() {
    return dictionary().language;
}

QString LookupTranslation(const QString& text, TextKind kind) {
    if (!ForeignLanguage || dictionary().language.isEmpty())
        return text;
    const QString folded = FoldTurkish(text);
    if (kind == TextKind::Message)
        return lookUpMessage(folded);
    const QMap<QString, QString>& cache = dictionary().interfaceTexts;
    if (const auto hit = cache.constFind(folded); hit != cache.constEnd())
        return *hit;
    // RegisterText also caches the folded text, so only the first miss of a caption writes to the
    // database.
    RegisterText(folded, TextKind::Interface, QString());
    return text;
}

QString FindSourceText(const QString& displayed) {
    return firstKeyOf(dictionary().interfaceTexts, displayed);
}

QString FindMessageSource(const QString& displayed) {
    return firstKeyOf(dictionary().messages, displayed);
}

void RegisterText(const QString& source, TextKind kind, const QString& translation) {
    if (dictionary().language.isEmpty() || source.trimmed().isEmpty())
        return;
    // The insert runs before caching, so a failing statement leaves the cache as it was; an
    // existing cache entry is kept, unlike in SetTranslation.
    runCommand(insertStatement(source, kind, translation));
    QMap<QString, QString>& cache = cacheOf(kind);
    if (!cache.contains(source))
        cache.insert(source, translation);
}

void SetTranslation(const QString& source, TextKind kind, const QString& translation) {
    if (dictionary().language.isEmpty() || source.trimmed().isEmpty() ||
        translation.trimmed().isEmpty())
        return;
    // One batch: the insert when its existence test fails, otherwise the update of the
    // translation.
    runCommand(insertStatement(source, kind, translation) + QStringLiteral(" ELSE ") +
               updateStatement(source, kind, translation));
    cacheOf(kind).insert(source, translation);
}
