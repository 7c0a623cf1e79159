// A facility on the embedded engine with the language tables of its setup database, for the
// dictionary's tests: the ten language codes listed, the statements the setup connection runs
// recorded, rows of LANGDICT seeded and read back through a connection of its own, and the
// session language chosen per test (Turkish again, without a dictionary, when it ends).
#pragma once

#include "EmbeddedFacility.h"
#include "data/Globals.h"
#include "data/Translate.h"
#include "lang/LanguageDictionary.h"

#include <QStringList>

class SessionLanguage {
public:
    SessionLanguage() {
        setup(QStringLiteral("INSERT INTO LANGCODE (LANGCODE,LANGNAME) VALUES ('TR','TURKCE'),"
                             "('EN','ENGLISH'),('DE','DEUTSCH'),('NL','DUTCH'),('FR','FRENCH'),"
                             "('RU','RUSSIAN'),('IT','ITALIAN'),('AR','ARABIC'),('TH','THAI'),"
                             "('FA','PERSIAN')"));
        FSDM->DBSetup->WillExecute = [this, logs = FSDM->DBSetup->WillExecute](TVestaraDB& db,
                                                                               const QString& sql) {
            statements << sql;
            if (logs)
                logs(db, sql);
        };
    }
    ~SessionLanguage() {
        UserLang = QStringLiteral("tr");
        ForeignLanguage = false;
        LoadDictionary();
        SetTranslator({});
    }

    //! Signs the session in with `language` (foreign unless exactly "tr") and loads it.
    void signIn(const QString& language) {
        UserLang = language;
        ForeignLanguage = language != QLatin1String("tr");
        FSDM->DB->eUserLang = language;
        LoadDictionary();
        statements.clear();
    }

    //! Runs `sql` in the setup database on the observing connection.
    db::Result setup(const QString& sql) {
        if (!observer_.isOpen())
            observer_.open(QStringLiteral("Provider=SQLOLEDB;User ID=SA;Initial "
                                          "Catalog=RORARARAVU;Data Source=embedded:Data"),
                           facility.home.path());
        return observer_.query(sql);
    }
    void addColumn(const QString& language) {
        setup(QStringLiteral("ALTER TABLE LANGDICT ADD [%1] NVARCHAR(500) NULL").arg(language));
    }
    //! One dictionary row of this program (empty application name) with its English text.
    void seed(const QString& source, const QString& english, int type = 0) {
        setup(
            QStringLiteral("INSERT INTO LANGDICT (APPNAME,[TYPE],TR,EN) VALUES ('',%1,N'%2',N'%3')")
                .arg(type)
                .arg(quoted(source), quoted(english)));
    }
    //! The rows of LANGDICT as "APPNAME|TYPE|TR|EN" (NULL as "<null>"), in the order of TR.
    QStringList rows() {
        const db::Result result = setup(
            QStringLiteral("SELECT ISNULL(APPNAME,'<null>'),[TYPE],TR,ISNULL(EN,'<null>') FROM "
                           "LANGDICT ORDER BY TR, [TYPE]"));
        QStringList lines;
        for (int row = 0; row < result.rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < result.columnCount(); ++column)
                values << result.value(row, column).toString();
            lines << values.join(QLatin1Char('|'));
        }
        return lines;
    }

    EmbeddedFacility facility;
    //! Statements the setup connection ran since the last sign-in, oldest first.
    QStringList statements;

private:
    static QString quoted(QString text) {
        return text.replace(QLatin1Char('\''), QLatin1String("''"));
    }

    db::Connection observer_;
};
