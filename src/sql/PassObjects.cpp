/*
 * Returns the text of each installed database object, read as UTF-8 from the Qt resources under
 * ":/sql/objects/" and chosen by matching the caller's version string against small fixed tables.
 * An unknown version throws std::invalid_argument, and a resource file that is absent throws
 * std::logic_error. The table texts get a clustered primary key on ID appended to the stored
 * column list. The member view is built in code around the SPA database name. No function keeps
 * state, so calls may come in any order.
 */
#include "sql/PassObjects.h"

#include <QFile>

#include <span>
#include <stdexcept>
#include <string>

namespace sql {

namespace {

// Each version of an installed object keeps its own file: a version is installed once per
// database, so its text must never change after release.
struct VersionedText {
    // Compared as exact text, so "06" or " 6" matches no entry.
    const char* version;
    const char* file;
};

// The lookup is linear and the first equal version wins, so order only matters for a duplicate
// version.
constexpr VersionedText balanceFunctions[] = {
    {"1", "balance_function_v1.sql"},
    {"6", "balance_function_v6.sql"},
    {"8", "balance_function_v8.sql"},
};
constexpr VersionedText passProcedures[] = {
    {"1", "pass_procedure_v1.sql"},
    {"4", "pass_procedure_v4.sql"},
    {"10", "pass_procedure_v10.sql"},
};
constexpr VersionedText dayCloseProcedures[] = {
    {"1", "day_close_v1.sql"},
};

QString objectText(const QString& file) {
    // A missing file is a build or packaging error rather than bad input, hence logic_error
    // instead of invalid_argument.
    QFile text(QStringLiteral(":/sql/objects/") + file);
    if (!text.open(QIODevice::ReadOnly))
        throw std::logic_error("object text missing from the resources: " + file.toStdString());
    return QString::fromUtf8(text.readAll());
}

QString versionText(std::span<const VersionedText> versions, const QString& version,
                    const char* object) {
    for (const VersionedText& v : versions) {
        if (version == QLatin1String(v.version))
            return objectText(QLatin1String(v.file));
    }
    // For example, version "7" of the pass procedure gives "no version 7 of
    // SP_TURNIKE_KART_GECIS".
    throw std::invalid_argument(std::string("no version ") + version.toStdString() + " of " +
                                object);
}

// The key of both timed-guest tables, as the table installer looks for it.
QString withPrimaryKey(const QString& columns, const QString& table) {
    // The appended clause closes the column list's parenthesis and places the table on PRIMARY, so
    // the stored column file must not close it itself; for TurnikeResGecis the key is named
    // PK_TurnikeResGecis.
    return columns + QStringLiteral("CONSTRAINT [PK_") + table +
           QStringLiteral("] PRIMARY KEY CLUSTERED([ID] ASC)WITH (PAD_INDEX = OFF, "
                          "STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF,ALLOW_ROW_LOCKS = "
                          "ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]) ON [PRIMARY]");
}

//! A database name as a delimited identifier: brackets around it, a closing bracket doubled.
QString bracketQuoted(const QString& name) {
    // Example: the name a]b becomes [a]]b], which the server reads back as the name a]b.
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

} // namespace

QString cardBalanceFunction(const QString& version) {
    return versionText(balanceFunctions, version, "FN_TURNIKE_KART_BAKIYE");
}

QString passProcedure(const QString& version) {
    return versionText(passProcedures, version, "SP_TURNIKE_KART_GECIS");
}

QString dayCloseProcedure(const QString& version) {
    return versionText(dayCloseProcedures, version, "SP_TURNIKE_GUNU_KAPAT");
}

QString passTableColumns() {
    return withPrimaryKey(objectText(QStringLiteral("pass_table_columns.sql")),
                          QStringLiteral("TurnikeResGecis"));
}

QString cardQueueTableColumns() {
    return withPrimaryKey(objectText(QStringLiteral("card_queue_table_columns.sql")),
                          QStringLiteral("TurnikeKartKuyruk"));
}

QString memberCardView(const QString& version, const QString& spaDatabase) {
    if (version != QLatin1String("6"))
        throw std::invalid_argument("no version " + version.toStdString() +
                                    " of VW_UYEKART_KONTROL");
    // Trimmed before the empty check, so a name of only blanks is rejected.
    const QString name = spaDatabase.trimmed();
    if (name.isEmpty())
        throw std::invalid_argument("the SPA database name is empty");
    const QString spa = bracketQuoted(name);
    // Lone carriage returns, without line feeds, separate the lines of the view text.
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("SELECT UK.UYEID, UK.ADI, UK.SOYADI, UK.KARTNO, UK.MID, 0 AS KNO, "
                          "UK.ODANO, T.UUYELIKID, (SELECT COUNT(DISTINCT GG.TARIH) AS SAYI FROM ") +
           cr + spa + QStringLiteral(".dbo.UYEGELIS AS GG") + cr +
           QStringLiteral("WHERE (GG.UYEID = T.UYEID) AND (GG.UUYELIKID = T.UUYELIKID) AND "
                          "(GG.TARIH BETWEEN T.BTARIH AND T.FIILI_BTARIH) AND (GG.TIP = "
                          "'GIRIS')) AS GIRIS_ADET, T.FIILI_BTARIH, UT.GIRISSAYISI AS "
                          "GIRIS_HAKKI") +
           cr + QStringLiteral(" FROM ") + cr + spa +
           QStringLiteral(".dbo.UYEKART AS UK LEFT OUTER JOIN") + cr + QStringLiteral("      ") +
           spa + QStringLiteral(".dbo.KRUYEUYELIK AS T ON UK.UYEID = T.UYEID LEFT OUTER JOIN") +
           cr + QStringLiteral("      ") + spa +
           QStringLiteral(".dbo.UYELIKTIP AS UT ON T.UTIPID = UT.UTIPID");
}

} // namespace sql
