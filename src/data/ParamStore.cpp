/*
 * Reads and writes settings held as CONFIG rows and in ini files of the program folder, with one
 * process-wide hash caching values under "section key". ReadParam returns a hit from the hash, and
 * otherwise reads or creates the row through readConfigRow and caches the result. WriteParam swaps
 * the row inside a transaction, then replaces the cached entry; it removes the entry first because
 * ParamCacheAdd never overwrites. Ini reads share the same hash, but only while keepInMemory is
 * set, and they skip it for bases beginning "DATA".
 */
#include "data/ParamStore.h"

#include "data/DatabaseUnavailable.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/Messages.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

#include <QDir>
#include <QHash>
#include <QSysInfo>

namespace {

constexpr int ComputerNameLength = 50;
const QString IniSentinel = QStringLiteral("xyz123");

struct ParamCacheState {
    // Empty until the first cache() call, so ParamCacheClear can tell whether caching ever began.
    std::optional<QHash<QString, QString>> entries;
    bool keepInMemory = true;
    // Empty means the host's own name is used.
    QString computerName;
};

ParamCacheState& cacheState() {
    static ParamCacheState state;
    return state;
}

QHash<QString, QString>& cache() {
    auto& entries = cacheState().entries;
    if (!entries)
        entries.emplace();
    return *entries;
}

QString cacheKey(const QString& section, const QString& key) {
    // Example: section "Sistem" and key "Dil" give the entry "Sistem Dil".
    return section + QLatin1Char(' ') + key;
}

QString stationSection(const QString& section) {
    // Example: on workstation "KASA1" the section "Yazici" becomes "KASA1-Yazici", so each
    // workstation keeps its own rows.
    return ComputerName() + QLatin1Char('-') + section;
}

QString configCondition(const QString& section, const QString& key) {
    return QStringLiteral("PROGNAME=") + SqlQuote(ProgramCode) +
           QStringLiteral(" AND SECTIONSTR=") + SqlQuote(section) +
           QStringLiteral(" AND KEYNAME=") + SqlQuote(key);
}

QString insertConfigRow(const QString& section, const QString& key, const QString& value) {
    return QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) VALUES (") +
           SqlQuote(ProgramCode) + QLatin1Char(',') + SqlQuote(section) + QLatin1Char(',') +
           SqlQuote(key) + QLatin1Char(',') + SqlQuote(value) + QLatin1Char(')');
}

// Reads the key from CONFIG, inserting the default when it is missing. Errors leave the
// value empty; a failed insert is only reported on the status line. A database that does not
// answer a card's decision abandons the read (nothing is cached).
QString readConfigRow(TVestaraDB& db, const QString& section, const QString& key,
                      const QString& defaultValue) {
    try {
        const db::Result rows =
            db.Query(QStringLiteral("SELECT SECTIONSTR,KEYNAME,VALUESTR FROM CONFIG WHERE ") +
                     configCondition(section, key));
        // Column 2 is VALUESTR; when several rows match, the first row returned wins.
        if (rows.rowCount() > 0)
            return rows.value(0, 2).toString();
        try {
            db.Execute(insertConfigRow(section, key, defaultValue));
        } catch (const DatabaseUnavailable&) {
            // Rethrown so that the outer handler, which rethrows it too, abandons the read instead
            // of noting it on the status line.
            throw;
        } catch (const std::exception& error) {
            ShowStatus(QStringLiteral("Config tablosuna yazilamadi: ") +
                           QString::fromUtf8(error.what()),
                       0);
        }
        return defaultValue;
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const std::exception&) {
        // Any other failure gives an empty value, and ReadParam then caches it like a real one.
        return QString();
    }
}

QString orPlaceholder(const QString& name) {
    // An empty section or key becomes "XXX", so the ini file always gets a named section and key.
    return name.isEmpty() ? QStringLiteral("XXX") : name;
}

bool bypassesCache(const QString& base) {
    // The check ignores case: "Database" and "data" both start with "DATA", so Database.Ini is
    // always read from the file, never from the cache.
    return base.toUpper().startsWith(QLatin1String("DATA"));
}

QString iniPath(const QString& base) {
    return ProgramPath(base + QStringLiteral(".Ini"));
}

} // namespace

QString ReadParam(const QString& section, const QString& key, const QString& defaultValue) {
    if (!FSDM)
        return QString();
    const QString entry = cacheKey(section, key);
    // A hit is returned even when keepInMemory is off; that flag gates only ini values.
    if (const auto hit = cache().constFind(entry); hit != cache().constEnd())
        return *hit;
    // A DatabaseUnavailable thrown here passes on to the caller and skips the caching below.
    const QString value = readConfigRow(*FSDM->DB, section, key, defaultValue);
    ParamCacheAdd(section, key, value);
    return value;
}

void WriteParam(const QString& section, const QString& key, const QString& value) {
    if (!FSDM)
        return;
    try {
        // The old row goes only with the new one in: a failing insert keeps it.
        FSDM->DB->InOneTransaction([&] {
            FSDM->DB->Execute(QStringLiteral("DELETE FROM CONFIG WHERE ") +
                              configCondition(section, key));
            FSDM->DB->Execute(insertConfigRow(section, key, value));
        });
        // Removed first because ParamCacheAdd keeps an existing entry; without this step the old
        // value would stay cached.
        ParamCacheRemove(section, key);
        ParamCacheAdd(section, key, value);
    } catch (const std::exception& error) {
        // Covers both the transaction and the cache steps; the error text is shown, not thrown.
        ShowInfoMessage(QString::fromUtf8(error.what()));
    }
}

QHash<QString, QString> StoredParams(const QString& section) {
    QHash<QString, QString> values;
    if (!FSDM)
        return values;
    try {
        const db::Result rows =
            FSDM->DB->Query(QStringLiteral("SELECT KEYNAME,VALUESTR FROM CONFIG WHERE PROGNAME=") +
                            SqlQuote(ProgramCode) + QStringLiteral(" AND SECTIONSTR=") +
                            SqlQuote(section) + QStringLiteral(" ORDER BY CONFIGID"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString key = rows.value(r, 0).toString();
            if (!values.contains(key))
                values.insert(key, rows.value(r, 1).toString());
        }
    } catch (const std::exception&) {
        // A partial read is discarded, so the caller gets all keys or none.
        values.clear();
    }
    return values;
}

QString ReadStationParam(const QString& section, const QString& key, const QString& defaultValue) {
    return ReadParam(stationSection(section), key, defaultValue);
}

void WriteStationParam(const QString& section, const QString& key, const QString& value) {
    WriteParam(stationSection(section), key, value);
    // WriteParam has just cached the new value; this removes it again, so the next
    // ReadStationParam reads the row from CONFIG.
    ParamCacheRemove(stationSection(section), key);
}

void ParamCacheAdd(const QString& section, const QString& key, const QString& value) {
    const QString entry = cacheKey(section, key);
    // An existing entry is kept, so a second add with another value has no effect.
    if (!cache().contains(entry))
        cache().insert(entry, value);
}

void ParamCacheRemove(const QString& section, const QString& key) {
    cache().remove(cacheKey(section, key));
}

std::optional<QString> ParamCacheLookup(const QString& section, const QString& key) {
    if (!cacheState().keepInMemory)
        return std::nullopt;
    const auto hit = cache().constFind(cacheKey(section, key));
    if (hit == cache().constEnd())
        return std::nullopt;
    return *hit;
}

bool ParamCacheClear() {
    auto& entries = cacheState().entries;
    const bool existed = entries.has_value();
    // Clears only an existing hash; a hash that was never created stays absent and false is
    // returned.
    if (existed)
        entries->clear();
    return existed;
}

void SetKeepParamsInMemory(bool keep) {
    cacheState().keepInMemory = keep;
}

QString ReadIniValue(const QString& base, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const QString sectionName = orPlaceholder(section);
    const QString keyName = orPlaceholder(key);
    const bool cached = !bypassesCache(base);
    if (cached) {
        // Goes through ParamCacheLookup, so with keepInMemory off every read reaches the file.
        if (const auto hit = ParamCacheLookup(sectionName, keyName))
            return *hit;
    }
    try {
        IniFile file(iniPath(base));
        // IniSentinel comes back only for an absent key, so an empty stored value is kept as empty
        // rather than replaced.
        QString value = file.readString(sectionName, keyName, IniSentinel);
        if (value == IniSentinel) {
            value = defaultValue;
            // The default is written once, so the key then exists in the file for later reads and
            // edits.
            file.writeString(sectionName, keyName, value);
        }
        if (cached && cacheState().keepInMemory)
            ParamCacheAdd(sectionName, keyName, value);
        return value;
    } catch (...) {
        return defaultValue;
    }
}

void WriteIniValue(const QString& base, const QString& section, const QString& key,
                   const QString& value) {
    IniFile(iniPath(base)).writeString(orPlaceholder(section), orPlaceholder(key), value);
}

QString ReadDatabaseIni(const QString& section, const QString& key, const QString& defaultValue) {
    return ReadIniValue(QStringLiteral("Database"), section, key, defaultValue);
}

void WriteDatabaseIni(const QString& section, const QString& key, const QString& value) {
    WriteIniValue(QStringLiteral("Database"), section, key, value);
}

QString ReadTnmValue(const QString& name, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const QString sectionName = orPlaceholder(section);
    const QString keyName = orPlaceholder(key);
    try {
        // Creates the Tnm folder first so that the file can be written inside it.
        QDir().mkpath(ProgramPath(QStringLiteral("Tnm")));
        IniFile file(ProgramPath(QStringLiteral("Tnm/") + name + QStringLiteral(".Tnm")));
        const QString value = file.readString(sectionName, keyName);
        if (!value.isEmpty())
            return value;
        // Unlike ReadIniValue, an empty stored value counts as missing and is overwritten with the
        // default; any error falls through to return the default.
        file.writeString(sectionName, keyName, defaultValue);
    } catch (...) {
    }
    return defaultValue;
}

QString ComputerName() {
    const QString& name = cacheState().computerName;
    // Uses the override or the host name, either one cut to 50 characters; for example, a
    // 60-character host name loses its last 10.
    return (name.isEmpty() ? QSysInfo::machineHostName() : name).left(ComputerNameLength);
}

void SetComputerName(const QString& name) {
    cacheState().computerName = name;
}
