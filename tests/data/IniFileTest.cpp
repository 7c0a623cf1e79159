/*
 * Exercises IniFile against real files in a temporary folder: reading values with trimmed blanks,
 * one stripped pair of quotes and case-blind names, writing keys in place, and deleting them.
 * Files are made with fileWith and read back raw with contentOf, so each write is checked byte for
 * byte, line endings included. UTF-8 with or without its mark, UTF-16 after its mark and
 * Windows-1254 must each be written back in the encoding the file had. A file that no encoding can
 * read must refuse every read, write and delete and stay exactly as it was.
 */
#include "data/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

//! `text` as UTF-16, low byte first, after its byte-order mark.
QByteArray utf16LittleEndian(const QString& text) {
    // The two bytes FF FE mark the text as UTF-16 with the low byte first.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        // Each UTF-16 unit gives its low eight bits first, then its high eight; for ğ (U+011F)
        // that is 1F, then 01.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Each test gets a fresh fixture, so its files live in a temporary folder of their own, which is
// removed with its contents when the fixture is destroyed.
class IniFileTest : public ::testing::Test {
protected:
    // Always writes to the same test.ini, so a second call in one test replaces the first file. A
    // failed open is reported, but the test goes on.
    QString fileWith(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("test.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Returns the raw bytes with no decoding, so the tests see exactly what IniFile wrote.
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
};

// A file with a comment, two sections that share a key name, and unusual values is read under
// several spellings of section and key.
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
    // keyExists matches names in any case and tells an empty value apart from a missing key.
    EXPECT_FALSE(ini.keyExists(QStringLiteral("Missing"), QStringLiteral("Server Name")));
    EXPECT_TRUE(ini.keyExists(QStringLiteral("sql server params"), QStringLiteral("login name")));
}

// A path with no file behind it reads as empty and gives the default; the first write creates the
// file with a new section.
TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByTheFirstWrite) {
    IniFile ini(dir.filePath(QStringLiteral("new.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
              QStringLiteral("d"));
    ini.writeString(QStringLiteral("Otel"),
                    QStringLiteral("Program Tarihi Gece Raporu Alınca Değişsin"),
                    QStringLiteral("1"));
    // A new file is written as UTF-8 with CRLF line ends and no byte-order mark, and the Turkish
    // key is stored as it was given.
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
    // Matches [First] and key a in any case and replaces that line where it stands; the key is
    // rewritten in this call's spelling, A.
    ini.writeString(QStringLiteral("FIRST"), QStringLiteral("A"), QStringLiteral("one"));
    // A new key in an existing section goes after that section's last key, before the blank line
    // that ends it.
    ini.writeString(QStringLiteral("First"), QStringLiteral("z"), QStringLiteral("new"));
    // A section the file lacks is appended at the end, after the line that holds no key.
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
    // Keys and sections come back in file order with their stored spelling, whatever the case of
    // the name asked for.
    EXPECT_EQ(ini.readSectionKeys(QStringLiteral("first")), QStringList({"A", "b", "z"}));
    EXPECT_EQ(ini.readSections(), QStringList({"First", "Second", "Third"}));
}

TEST_F(IniFileTest, TurkishTextAndLineBreaksStayOnOneEntry) {
    IniFile ini(dir.filePath(QStringLiteral("t.ini")));
    // Each line break in a value, whether CRLF or LF alone, is written as one space, so "satır
    // bir\r\nsatır iki\nüç" reads back as "satır bir satır iki üç".
    ini.writeString(QStringLiteral("Liste"), QStringLiteral("ğüşıöçİ"),
                    QStringLiteral("satır bir\r\nsatır iki\nüç"));
    ini.writeString(QStringLiteral("Liste"), QStringLiteral("next"), QStringLiteral("x"));
    EXPECT_EQ(ini.readString(QStringLiteral("Liste"), QStringLiteral("ğüşıöçİ")),
              QStringLiteral("satır bir satır iki üç"));
    // Exactly two keys: no part of the multi-line value became an entry of its own.
    EXPECT_EQ(ini.readSectionKeys(QStringLiteral("Liste")).size(), 2);
}

TEST_F(IniFileTest, DeleteKeyRemovesOnlyThatEntry) {
    IniFile ini(fileWith("[S]\r\na=1\r\nb=2\r\n"));
    // Section and key match in any case; deleting a key that is not there leaves the file as it
    // was.
    ini.deleteKey(QStringLiteral("s"), QStringLiteral("A"));
    ini.deleteKey(QStringLiteral("s"), QStringLiteral("missing"));
    EXPECT_EQ(contentOf(ini.path()), QByteArray("[S]\r\nb=2\r\n"));
}

// A file is read in the encoding it has and written back in it: a byte-order mark stays, a
// Windows-1254 file (as Windows programs sharing it write it) keeps its bytes.
TEST_F(IniFileTest, EachEncodingIsReadAndWrittenBackAsItWas) {
    // The expected bytes keep each file's encoding: a mark stays, Windows-1254 text stays one byte
    // per letter, and UTF-16 stays two bytes per unit.
    const struct {
        const char* what;
        QByteArray content;
        QByteArray written; //!< the content after writing "Yeni"="Değer" into [Otel]
    } cases[] = {
        {"UTF-8", "[Otel]\r\nAd=Ağaç\r\n", "[Otel]\r\nAd=Ağaç\r\nYeni=Değer\r\n"},
        {"UTF-8 after its mark", "\xEF\xBB\xBF[Otel]\r\nAd=Ağaç\r\n",
         "\xEF\xBB\xBF[Otel]\r\nAd=Ağaç\r\nYeni=Değer\r\n"},
        {"Windows-1254",
         "[Otel]\r\nAd=A\xF0"
         "a\xE7\r\n",
         "[Otel]\r\nAd=A\xF0"
         "a\xE7\r\nYeni=De\xF0"
         "er\r\n"},
        {"UTF-16 after its mark", utf16LittleEndian(QStringLiteral("[Otel]\r\nAd=Ağaç\r\n")),
         utf16LittleEndian(QStringLiteral("[Otel]\r\nAd=Ağaç\r\nYeni=Değer\r\n"))},
    };
    // Every case writes its own file at the same path, so no case sees another case's write.
    for (const auto& c : cases) {
        IniFile ini(fileWith(c.content));
        // A readable file has no read error, whatever its encoding.
        EXPECT_EQ(ini.readError(), std::nullopt) << c.what;
        EXPECT_EQ(ini.readString(QStringLiteral("Otel"), QStringLiteral("Ad")),
                  QStringLiteral("Ağaç"))
            << c.what;
        ini.writeString(QStringLiteral("Otel"), QStringLiteral("Yeni"), QStringLiteral("Değer"));
        EXPECT_EQ(contentOf(ini.path()), c.written) << c.what;
    }
}

// A Windows-1254 file is decoded as such on reading. A value in Cyrillic, which that code page has
// no bytes for, makes the write throw.
TEST_F(IniFileTest, AWindows1254FileRefusesACharacterItCannotHold) {
    const QByteArray content = "[Otel]\r\nAd=\xDDzmir\r\n";
    IniFile ini(fileWith(content));
    EXPECT_EQ(ini.readString(QStringLiteral("Otel"), QStringLiteral("Ad")),
              QStringLiteral("İzmir"));
    EXPECT_THROW(
        ini.writeString(QStringLiteral("Otel"), QStringLiteral("Ad"), QStringLiteral("Москва")),
        std::runtime_error);
    // After the refused write, the file is byte for byte what it was.
    EXPECT_EQ(contentOf(ini.path()), content);
}

// A file that is no text in any of the encodings is never written; every call says which
// file and line cannot be read.
TEST_F(IniFileTest, AFileThatIsNoTextIsNeverWritten) {
    const struct {
        const char* what;
        QByteArray content;
        // The 1-based line that the error message must name.
        int line;
    } cases[] = {
        {"a byte Windows-1254 does not define",
         QByteArrayLiteral("[Otel]\r\nA=1\r\nB=\x81\xE7\r\n"), 3},
        {"a NUL byte", QByteArrayLiteral("[Otel]\r\nA=\0\r\n"), 2},
        {"broken UTF-8 after its mark", QByteArrayLiteral("\xEF\xBB\xBF[Otel]\r\nA=\xC3\r\n"), 2},
    };
    for (const auto& c : cases) {
        const QByteArray& content = c.content;
        IniFile ini(fileWith(content));
        // The message quotes the file's path and gives the line number; every case expects the
        // same wording.
        const QString expected =
            QStringLiteral("\"") + ini.path() +
            QStringLiteral("\" okunamıyor: %1. satırı ne UTF-8 ne Windows-1254 "
                           "metni. Dosya değiştirilmedi.")
                .arg(c.line);
        EXPECT_EQ(ini.readError(), std::optional<QString>(expected)) << c.what;
        // Once reading has failed, reads, writes and deletes all throw IniFile::Unreadable instead
        // of giving a default or touching the file.
        EXPECT_THROW(ini.readString(QStringLiteral("Otel"), QStringLiteral("A")),
                     IniFile::Unreadable)
            << c.what;
        EXPECT_THROW(
            ini.writeString(QStringLiteral("Otel"), QStringLiteral("A"), QStringLiteral("2")),
            IniFile::Unreadable)
            << c.what;
        EXPECT_THROW(ini.deleteKey(QStringLiteral("Otel"), QStringLiteral("A")),
                     IniFile::Unreadable)
            << c.what;
        // None of the three calls changed a byte of the file.
        EXPECT_EQ(contentOf(ini.path()), content) << c.what;
    }
}

TEST_F(IniFileTest, AnUnwritableFileIsAnError) {
    // The folders in this path do not exist, so the write cannot reach a file and throws instead
    // of failing quietly.
    IniFile ini(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_THROW(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")),
                 std::runtime_error);
}

} // namespace
