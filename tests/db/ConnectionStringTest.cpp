// Parsing of the framework's OLE DB connection strings and their translation to ODBC.

#include "db/ConnectionString.h"
#include "db/Error.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using db::ConnectionString;

TEST(ConnectionString, ReadsTheStringTheFrameworkComposes) {
    const auto cs = ConnectionString::parse(
        QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=x;Persist Security Info=True;Initial "
                       "Catalog=OTEL;Data Source=SERVER\\INSTANCE"));
    EXPECT_EQ(cs.provider(), QLatin1String("SQLOLEDB"));
    EXPECT_EQ(cs.userId(), QLatin1String("SA"));
    EXPECT_EQ(cs.password(), QLatin1String("x"));
    EXPECT_EQ(cs.initialCatalog(), QLatin1String("OTEL"));
    EXPECT_EQ(cs.dataSource(), QLatin1String("SERVER\\INSTANCE"));
    // The key is looked up without regard to case, so the lowercase spelling finds Persist
    // Security Info.
    EXPECT_EQ(cs.value(QStringLiteral("persist security info")), QLatin1String("True"));
    // A server name with an instance, such as SERVER\INSTANCE, does not make the string embedded;
    // only the embedded: prefix tested below does.
    EXPECT_FALSE(cs.isEmbedded());
}

// Blanks around keys and values are dropped, and a trailing ";" is accepted. uid, PWD and data
// source are read as User ID, Password and Data Source.
TEST(ConnectionString, KeysInAnyCaseOrderAndSpellingValuesQuoted) {
    // 'Otel;Ana' keeps its ";" because the quotes protect it. Inside quotes, a doubled quote of
    // the same kind stands for one quote: "A ""B""" gives A "B" and 'it''s' gives it's.
    const auto cs = ConnectionString::parse(
        QStringLiteral("  data source = SRV ; initial catalog='Otel;Ana' ;PROVIDER=SQLOLEDB.1;"
                       "uid=\"A \"\"B\"\"\";PWD='it''s';"));
    EXPECT_EQ(cs.provider(), QLatin1String("SQLOLEDB.1"));
    EXPECT_EQ(cs.dataSource(), QLatin1String("SRV"));
    EXPECT_EQ(cs.initialCatalog(), QLatin1String("Otel;Ana"));
    EXPECT_EQ(cs.userId(), QLatin1String("A \"B\""));
    EXPECT_EQ(cs.password(), QLatin1String("it's"));
    // The text spells the key "data source", yet Server is found, so contains treats the two names
    // as one key.
    EXPECT_TRUE(cs.contains(QStringLiteral("Server")));
    EXPECT_FALSE(cs.contains(QStringLiteral("Connect Timeout")));
    // A key that is absent reads as a null QString rather than an error.
    EXPECT_EQ(cs.value(QStringLiteral("Connect Timeout")), QString());
}

TEST(ConnectionString, MalformedTextIsRefusedWithoutThePassword) {
    // The four faults are a pair without "=", an unclosed quote, an empty key, and text after a
    // closing quote. Each one comes after the password has already been read.
    const QString bad[] = {
        QStringLiteral("Provider=SQLOLEDB;Password=topsecret;JustAWord"),
        QStringLiteral("Password=topsecret;Data Source='open"),
        QStringLiteral("Password=topsecret;=value"),
        QStringLiteral("Password='topsecret'x;Data Source=S"),
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        try {
            ConnectionString::parse(text);
            // ADD_FAILURE is used instead of FAIL so that the loop goes on to the remaining
            // inputs.
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            // 01S00 is the ODBC SQLSTATE for an invalid connection string attribute.
            EXPECT_EQ(e.sqlState(), QLatin1String("01S00"));
            // The message must not echo the password, even though the password was parsed before
            // the fault was found.
            EXPECT_FALSE(e.message().contains(QLatin1String("topsecret"))) << e.what();
        }
    }
}

TEST(ConnectionString, EmbeddedFolderIsResolvedAgainstTheProgramFolder) {
    const auto relative =
        ConnectionString::parse(QStringLiteral("Initial Catalog=OTEL;Data Source=embedded:data"));
    EXPECT_TRUE(relative.isEmbedded());
    // A relative folder is joined to the program folder: data under /opt/turnike becomes
    // /opt/turnike/data.
    EXPECT_EQ(relative.embeddedFolder(QStringLiteral("/opt/turnike")),
              QLatin1String("/opt/turnike/data"));
    // With no program folder given, the relative folder is resolved against the current working
    // directory.
    EXPECT_EQ(relative.embeddedFolder(QString()), QDir::current().absoluteFilePath("data"));

    const auto absolute =
        ConnectionString::parse(QStringLiteral("Data Source=EMBEDDED:/var/lib/turnike/"));
    EXPECT_TRUE(absolute.isEmbedded());
    // An absolute folder ignores the program folder, and its trailing slash is dropped.
    EXPECT_EQ(absolute.embeddedFolder(QStringLiteral("/opt/turnike")),
              QLatin1String("/var/lib/turnike"));
}

// Connecting to a real SQL Server needs only a Database.Ini change: the framework's string
// for the server is turned into the ODBC one here.
TEST(ConnectionString, RealSqlServerStringBecomesAnOdbcString) {
    struct Case {
        const char* oleDb;
        const char* driver;
        const char* odbc;
    };
    const Case cases[] = {
        {"Provider=SQLOLEDB;User ID=SA;Password=x;Persist Security Info=True;Initial "
         "Catalog=OTEL;Data Source=SERVER\\VOZERERO",
         "FreeTDS",
         "DRIVER={FreeTDS};SERVER=SERVER\\VOZERERO;DATABASE=OTEL;UID=SA;PWD=x;"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"Provider=SQLOLEDB.1;Data Source=10.0.0.5,1433;Initial Catalog=OTEL;User ID=sa;"
         "Password=a}b;Persist Security Info=True",
         "FreeTDS",
         "DRIVER={FreeTDS};SERVER=10.0.0.5;Port=1433;DATABASE=OTEL;UID=sa;PWD={a}}b};"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"Provider=SQLOLEDB;User ID=SA;Password='p;w}d';Initial Catalog=OTEL;"
         "Data Source=10.0.0.5,1433",
         "ODBC Driver 18 for SQL Server",
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER=10.0.0.5,1433;DATABASE=OTEL;UID=SA;"
         "PWD={p;w}}d}"},
        {"Provider=SQLOLEDB;Persist Security Info=False;Initial Catalog=OTEL;Data Source=SRV",
         "FreeTDS",
         "DRIVER={FreeTDS};SERVER=SRV;DATABASE=OTEL;TDS_Version=7.4;ClientCharset=UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oleDb);
        // The strings are compared as std::string so that a mismatch prints readably.
        EXPECT_EQ(ConnectionString::parse(QString::fromUtf8(c.oleDb))
                      .toOdbc(QString::fromUtf8(c.driver))
                      .toStdString(),
                  c.odbc);
    }
}

// A value the grammar would otherwise cut or unquote (a ";", a leading quote or brace,
// surrounding blanks) is quoted, so both the OLE DB reading and the ODBC string it is
// translated to carry it unchanged; an ordinary value is written as it is.
TEST(ConnectionString, AQuotedValueReadsBackUnchangedInBothGrammars) {
    struct Case {
        const char* value;
        const char* written;
        const char* odbcPwd;
    };
    // Double quotes are used unless the value holds a double quote, in which case single quotes
    // are used. When both kinds appear, double quotes are used and the inner ones are doubled, as
    // in 'both";. A quote that does not lead the value, as in gizli'1, needs no quoting. "}" alone
    // stays bare in OLE DB but is braced in ODBC.
    const Case cases[] = {
        {"Gizli-42", "Gizli-42", "PWD=Gizli-42"},
        {"gizli'1", "gizli'1", "PWD=gizli'1"},
        {"pa;ss", "\"pa;ss\"", "PWD={pa;ss}"},
        {"'quoted'", "\"'quoted'\"", "PWD={'quoted'}"},
        {"\"dq;", "'\"dq;'", "PWD={\"dq;}"},
        {"'both\";", "\"'both\"\";\"", "PWD={'both\";}"},
        {"{brace}", "\"{brace}\"", "PWD={{brace}}}"},
        {" blank ", "\" blank \"", "PWD={ blank }"},
        {"a}b=c", "a}b=c", "PWD={a}}b=c}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(db::quoteValue(value).toStdString(), c.written);
        const auto oleDb = ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB;User ID=SA;"
                                                                  "Password=") +
                                                   db::quoteValue(value) +
                                                   QStringLiteral(";Initial Catalog=OTEL;Data "
                                                                  "Source=SRV"));
        EXPECT_EQ(oleDb.password(), value);
        EXPECT_EQ(oleDb.initialCatalog(), QLatin1String("OTEL"));
        for (const char* driver : {"FreeTDS", "ODBC Driver 18 for SQL Server"}) {
            const QString odbc = oleDb.toOdbc(QString::fromUtf8(driver));
            // This checks that PWD directly follows UID and carries the expected ODBC form.
            EXPECT_TRUE(odbc.contains(QStringLiteral(";UID=SA;") + QString::fromUtf8(c.odbcPwd)))
                << odbc.toStdString();
            // parse also reads the braced ODBC form, so the password makes the round trip
            // unchanged.
            EXPECT_EQ(ConnectionString::parse(odbc).password(), value) << odbc.toStdString();
        }
    }
}

TEST(ConnectionString, PasswordsAreMaskedInAnyTextThatEchoesAString) {
    struct Case {
        const char* text;
        const char* masked;
    };
    // Both Password and PWD values are masked. Blanks outside a quoted value are kept, an empty
    // value stays empty, and a malformed quoted value is masked up to the next ";". Text without
    // pairs is returned as it is.
    const Case cases[] = {
        {"Provider=SQLOLEDB;User ID=SA;Password=x1;Initial Catalog=OTEL",
         "Provider=SQLOLEDB;User ID=SA;Password=***;Initial Catalog=OTEL"},
        {"DRIVER={FreeTDS};UID=sa;PWD={p;w}}d};DATABASE=A",
         "DRIVER={FreeTDS};UID=sa;PWD=***;DATABASE=A"},
        {"password = 'a;b' ;Data Source=S", "password = *** ;Data Source=S"},
        {"Password=", "Password="},
        {"Password='top'secret;Data Source=S", "Password=***;Data Source=S"},
        {"no connection string at all", "no connection string at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(db::maskPasswords(QString::fromUtf8(c.text)).toStdString(), c.masked);
    }
    // masked() on a parsed string gives the same text that maskPasswords gives.
    EXPECT_EQ(ConnectionString::parse(QStringLiteral("Password=x1;Data Source=S")).masked(),
              QLatin1String("Password=***;Data Source=S"));
}

} // namespace
