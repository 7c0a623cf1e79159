#include "data/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString fileWith(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("test.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsValuesLikeThePrivateProfileFunctions) {
    const IniFile ini(fileWith("; comment\r\n"
                               "[SQL Server Params]\r\n"
                               "Server Name = embedded:Data \r\n"
                               "Login Name=\r\n"
                               "Quoted=\"  spaced  \"\r\n"
                               "Equals=a=b\r\n"
                               "[Other]\r\n"
                               "Server Name=other\r\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"SQL Server Params", "Server Name", "embedded:Data"}, // blanks around are dropped
        {"sql server PARAMS", "SERVER NAME", "embedded:Data"}, // names match in any case
        {"SQL Server Params", "Login Name", ""},               // present but empty: empty
        {"SQL Server Params", "Quoted", "  spaced  "},         // one pair of quotes removed
        {"SQL Server Params", "Equals", "a=b"},                // the first '=' splits
        {"Other", "Server Name", "other"},                     // sections kept apart
        {"SQL Server Params", "Missing", "<default>"},         // missing key: the default
        {"Missing", "Server Name", "<default>"},               // missing section: the default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << " / " << c.key;
    }
    EXPECT_FALSE(ini.keyExists(QStringLiteral("Missing"), QStringLiteral("Server Name")));
    EXPECT_TRUE(ini.keyExists(QStringLiteral("sql server params"), QStringLiteral("login name")));
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByTheFirstWrite) {
    IniFile ini(dir.filePath(QStringLiteral("new.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
              QStringLiteral("d"));
    ini.writeString(QStringLiteral("Otel"),
                    QStringLiteral("Program Tarihi Gece Raporu Alınca Değişsin"),
                    QStringLiteral("1"));
    EXPECT_EQ(
        contentOf(ini.path()),
        QStringLiteral("[Otel]\r\nProgram Tarihi Gece Raporu Alınca Değişsin=1\r\n").toUtf8());
}

TEST_F(IniFileTest, WritesInPlaceAndKeepsOrderCommentsAndOtherSections) {
    IniFile ini(fileWith("; settings\r\n"
                         "[First]\r\n"
                         "a=1\r\n"
                         "b=2\r\n"
                         "\r\n"
                         "[Second]\r\n"
                         "c=3\r\n"
                         "odd line\r\n"));
    ini.writeString(QStringLiteral("FIRST"), QStringLiteral("A"), QStringLiteral("one"));
    ini.writeString(QStringLiteral("First"), QStringLiteral("z"), QStringLiteral("new"));
    ini.writeString(QStringLiteral("Third"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(contentOf(ini.path()), QByteArray("; settings\r\n"
                                                "[First]\r\n"
                                                "A=one\r\n"
                                                "b=2\r\n"
                                                "z=new\r\n"
                                                "\r\n"
                                                "[Second]\r\n"
                                                "c=3\r\n"
                                                "odd line\r\n"
                                                "[Third]\r\n"
                                                "k=v\r\n"));
    EXPECT_EQ(ini.readSectionKeys(QStringLiteral("first")), QStringList({"A", "b", "z"}));
    EXPECT_EQ(ini.readSections(), QStringList({"First", "Second", "Third"}));
}

TEST_F(IniFileTest, TurkishTextAndLineBreaksStayOnOneEntry) {
    IniFile ini(dir.filePath(QStringLiteral("t.ini")));
    ini.writeString(QStringLiteral("Liste"), QStringLiteral("ğüşıöçİ"),
                    QStringLiteral("satır bir\r\nsatır iki\nüç"));
    ini.writeString(QStringLiteral("Liste"), QStringLiteral("next"), QStringLiteral("x"));
    EXPECT_EQ(ini.readString(QStringLiteral("Liste"), QStringLiteral("ğüşıöçİ")),
              QStringLiteral("satır bir satır iki üç"));
    EXPECT_EQ(ini.readSectionKeys(QStringLiteral("Liste")).size(), 2);
}

TEST_F(IniFileTest, DeleteKeyRemovesOnlyThatEntry) {
    IniFile ini(fileWith("[S]\r\na=1\r\nb=2\r\n"));
    ini.deleteKey(QStringLiteral("s"), QStringLiteral("A"));
    ini.deleteKey(QStringLiteral("s"), QStringLiteral("missing"));
    EXPECT_EQ(contentOf(ini.path()), QByteArray("[S]\r\nb=2\r\n"));
}

TEST_F(IniFileTest, AnUnwritableFileIsAnError) {
    IniFile ini(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_THROW(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")),
                 std::runtime_error);
}

} // namespace
