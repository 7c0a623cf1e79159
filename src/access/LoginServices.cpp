/*
 * Records each user's latest access in table ERISIM and decides whether the system speaks Turkish
 * from a language name, which tests can replace through a process-wide override.
 */
#include "access/LoginServices.h"

#include "access/Session.h"
#include "data/Clock.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

#include <QLocale>

namespace {
// Function-local static that holds the test override; an empty text means the system's own name is
// used.
QString& languageNameOverride() {
    static QString name;
    return name;
}
} // namespace

// Nothing is written unless the parameter reads exactly "1"; its default is "1", so a missing key
// still records.
void RecordAccess(const QString& status) {
    if (ReadParam(QStringLiteral("Sistem"), QStringLiteral("Erisimleri izle"),
                  QStringLiteral("1")) != QLatin1String("1"))
        return;
    FSDM->EnsureAccessTable();
    const QString userId =
        SqlLookup(QStringLiteral("SELECT USERID FROM [USER] WHERE KODU=") + SqlQuote(FSDM->User));
    const QString branch = Session().BranchId;
    const QString date = SqlDate(Now());
    const QString time = SqlTime(QStringLiteral("hh:mm:ss"), Now());
    // Ids are appended after a literal 0: a user id "12" reads as 012, that is 12, and an empty
    // lookup reads as 0, so an unknown user updates or inserts the USERID 0 row; the branch id is
    // written the same way.
    if (HasRows(QStringLiteral("SELECT * FROM ERISIM WHERE USERID=0") + userId))
        RunSql(QStringLiteral("UPDATE ERISIM SET TARIH=") + date + QStringLiteral(",SAAT=") + time +
               QStringLiteral(",SUBEID=0") + branch + QStringLiteral(",STATU=") + SqlQuote(status) +
               QStringLiteral(" WHERE USERID=0") + userId);
    else
        RunSql(QStringLiteral("INSERT INTO ERISIM (USERID,TARIH,SAAT,SUBEID,STATU) VALUES (0") +
               userId + QLatin1Char(',') + date + QLatin1Char(',') + time + QStringLiteral(",0") +
               branch + QLatin1Char(',') + SqlQuote(status) + QStringLiteral(") "));
}

bool IsTurkishLanguageName(const QString& name) {
    // The match is case-sensitive, which is why both upper- and title-case forms are listed; a
    // lower-case "turkish" is not found.
    for (const char* word :
         {"TURKISH", "TURKEY", "TÜRKİYE", "TÜRKÇE", "Turkish", "Turkey", "Türkiye", "Türkçe"}) {
        if (name.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

bool IsTurkishSystem() {
    return IsTurkishLanguageName(SystemLanguageName());
}

QString SystemLanguageName() {
    if (!languageNameOverride().isEmpty())
        return languageNameOverride();
    const QLocale system = QLocale::system();
    return QLocale::languageToString(system.language()) + QStringLiteral(" (") +
           QLocale::territoryToString(system.territory()) + QStringLiteral(") ") +
           system.nativeLanguageName() + QStringLiteral(" (") + system.nativeTerritoryName() +
           QLatin1Char(')');
}

void SetSystemLanguageName(const QString& name) {
    languageNameOverride() = name;
}
