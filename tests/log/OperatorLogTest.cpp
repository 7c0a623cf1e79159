/*
 * Tests OperatorLog under a Turkish default locale, with TestHome supplying the folder root and
 * the clock; the clock reads 17.05.2024 14:00:00 unless a test sets it. Each write puts a line
 * "date time: text" at the front of lines(), which keeps at most MaxLines. It also stores the bare
 * text under section Liste of an hourly ini file in Actions, keyed by the second plus a number in
 * parentheses. The tests cover trimming, hour boundaries, keys that must never repeat, files
 * changed by other writers, and paths that cannot be written, which are warned about once per
 * hour. They also check that each line is on disk when write returns.
 */
#include "log/OperatorLog.h"
#include "TestHome.h"
#include "data/IniFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

namespace {

class OperatorLogTest : public ::testing::Test {
protected:
    // The expected stamps such as 17.05.2024 rely on the Turkish locale. The destructor restores C
    // so that later suites do not inherit it.
    OperatorLogTest() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    ~OperatorLogTest() override { QLocale::setDefault(QLocale::c()); }

    IniFile hourFile(const QString& name) const {
        return IniFile(home.path(QStringLiteral("Actions/") + name));
    }
    // Collects the Liste values in the order readSectionKeys yields the keys; the tests compare
    // this against write order.
    QStringList valuesOf(const IniFile& file) const {
        QStringList values;
        for (const QString& key : file.readSectionKeys(QStringLiteral("Liste")))
            values << file.readString(QStringLiteral("Liste"), key);
        return values;
    }

    TestHome home;
    OperatorLog log;
};

// Writes one line at 14:03:09 and checks both the line shown in the view and the entry stored in
// the hourly file.
TEST_F(OperatorLogTest, LineIsRegionalDateTimeThenMessage) {
    home.setNow(QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9)));
    log.write(QStringLiteral("1. Turnike <192.168.1.201> Bağlandı."));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().front(),
              QStringLiteral("17.05.2024 14:03:09: 1. Turnike <192.168.1.201> Bağlandı."));

    const IniFile file = hourFile(QStringLiteral("2024.05.17.14.ini"));
    const QStringList keys = file.readSectionKeys(QStringLiteral("Liste"));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_TRUE(keys.front().startsWith(QStringLiteral("17.05.2024 14:03:09 (")));
    // For a key such as "17.05.2024 14:03:09 (57)", the part after '(' is "57)", and chopping the
    // ")" leaves 57.
    const int suffix = keys.front().section(QLatin1Char('('), 1).chopped(1).toInt();
    EXPECT_GE(suffix, 10);
    EXPECT_LE(suffix, 98);
    EXPECT_EQ(valuesOf(file), QStringList({"1. Turnike <192.168.1.201> Bağlandı."}))
        << "the file keeps the text without a time stamp";
}

// The 250 writes run one second apart from 10:00:01. The view keeps the newest 200, so its front
// is message 250 and its back is 250 - 200 + 1 = 51.
TEST_F(OperatorLogTest, KeepsThe200NewestLinesNewestFirst) {
    for (int i = 1; i <= 250; ++i) {
        home.setNow(QDateTime(QDate(2024, 5, 17), QTime(10, 0, 0)).addSecs(i));
        log.write(QStringLiteral("mesaj ") + QString::number(i));
    }
    ASSERT_EQ(log.lines().size(), OperatorLog::MaxLines);
    EXPECT_TRUE(log.lines().front().endsWith(QStringLiteral(": mesaj 250")));
    EXPECT_TRUE(log.lines().back().endsWith(QStringLiteral(": mesaj 51")));
    EXPECT_EQ(valuesOf(hourFile(QStringLiteral("2024.05.17.10.ini"))).size(), 250)
        << "the hourly file is never trimmed";
}

// Uses the default clock of 14:00:00. The empty message leaves a line that ends in ": " and stores
// an empty value, while the slash is kept verbatim.
TEST_F(OperatorLogTest, EmptyMessageAndSlashInTheText) {
    log.write(QString());
    log.write(QStringLiteral("kart 12/34 okundu"));
    EXPECT_EQ(log.lines().back(), QStringLiteral("17.05.2024 14:00:00: "));
    EXPECT_EQ(valuesOf(hourFile(QStringLiteral("2024.05.17.14.ini"))),
              QStringList({"", "kart 12/34 okundu"}));
}

// Writes at 13:59:59 and 14:00:00 fall into different hours, so they land in separate files.
TEST_F(OperatorLogTest, MessagesOfTwoHoursGoToTwoFiles) {
    home.setNow(QDateTime(QDate(2024, 5, 17), QTime(13, 59, 59)));
    log.write(QStringLiteral("saat 13"));
    home.setNow(QDateTime(QDate(2024, 5, 17), QTime(14, 0, 0)));
    log.write(QStringLiteral("saat 14"));
    EXPECT_EQ(valuesOf(hourFile(QStringLiteral("2024.05.17.13.ini"))), QStringList({"saat 13"}));
    EXPECT_EQ(valuesOf(hourFile(QStringLiteral("2024.05.17.14.ini"))), QStringList({"saat 14"}));
}

// The folder is deleted between the two writes; the second write must recreate it, so the new file
// holds only "sonra".
TEST_F(OperatorLogTest, DeletedActionsFolderIsCreatedAgain) {
    log.write(QStringLiteral("önce"));
    ASSERT_TRUE(QDir(home.path(QStringLiteral("Actions"))).removeRecursively());
    log.write(QStringLiteral("sonra"));
    EXPECT_EQ(valuesOf(hourFile(QStringLiteral("2024.05.17.14.ini"))), QStringList({"sonra"}));
}

TEST_F(OperatorLogTest, MessagesOfOneSecondAreAllKept) {
    // More messages in one second than there are random suffixes (10..98): none replaces
    // another.
    for (int i = 0; i < 120; ++i)
        log.write(QStringLiteral("aynı saniye ") + QString::number(i));
    // The values must come back in the order written, so the entries must also sit in the file in
    // write order.
    const QStringList values = valuesOf(hourFile(QStringLiteral("2024.05.17.14.ini")));
    ASSERT_EQ(values.size(), 120);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(values[i], QStringLiteral("aynı saniye ") + QString::number(i));
}

TEST_F(OperatorLogTest, KeysOfTheFileAndASecondSeenAgainAreNeverReused) {
    // A file left by an earlier run already holds many suffixes of 14:00:05; later the clock
    // is set back to that second after the log has moved on.
    const QDateTime second(QDate(2024, 5, 17), QTime(14, 0, 5));
    // The IniFile is made before its folder exists; mkpath is needed before writeString can create
    // the file.
    IniFile earlier = hourFile(QStringLiteral("2024.05.17.14.ini"));
    QDir().mkpath(home.path(QStringLiteral("Actions")));
    for (int suffix = 10; suffix <= 49; ++suffix)
        earlier.writeString(QStringLiteral("Liste"),
                            QStringLiteral("17.05.2024 14:00:05 (%1)").arg(suffix),
                            QStringLiteral("önceki ") + QString::number(suffix));
    // The 40 earlier keys use suffixes 10 to 49, leaving 49 of the 89 suffixes in 10..98. That is
    // fewer than the 60 lines written later at 14:00:05, so no unused suffix remains for some of
    // them, yet the check below still forbids any repeated key.
    QStringList expected = valuesOf(earlier);

    // Each call sets the clock, logs the text and appends it to the expected file order.
    const auto writeAt = [&](const QDateTime& moment, const QString& text) {
        home.setNow(moment);
        log.write(text);
        expected << text;
    };
    for (int i = 0; i < 30; ++i)
        writeAt(second, QStringLiteral("ilk ") + QString::number(i));
    // Moving one second ahead, and then back to 14:00:05, is what makes that second one the log
    // has already left.
    writeAt(second.addSecs(1), QStringLiteral("sonraki saniye"));
    for (int i = 0; i < 30; ++i)
        writeAt(second, QStringLiteral("geri alınan saat ") + QString::number(i));

    const QStringList keys = earlier.readSectionKeys(QStringLiteral("Liste"));
    // A set with as many members as the list means that no key appears twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "no key twice";
    EXPECT_EQ(valuesOf(earlier), expected);
}

// Another writer adds section Diğer between the two writes. The log must put its second entry
// under Liste and keep Diğer and its value, with Liste still first.
TEST_F(OperatorLogTest, AFileChangedByAnotherWriterGetsTheEntryInTheList) {
    log.write(QStringLiteral("birinci"));
    IniFile file = hourFile(QStringLiteral("2024.05.17.14.ini"));
    file.writeString(QStringLiteral("Diğer"), QStringLiteral("anahtar"), QStringLiteral("değer"));
    log.write(QStringLiteral("ikinci"));
    EXPECT_EQ(valuesOf(file), QStringList({"birinci", "ikinci"}));
    EXPECT_EQ(file.readSections(), QStringList({"Liste", "Diğer"}));
    EXPECT_EQ(file.readString(QStringLiteral("Diğer"), QStringLiteral("anahtar")),
              QStringLiteral("değer"));
}

// A plain file named Actions keeps the folder from being created. The message still reaches the
// view, and the warning comes after it, so lines() holds the warning at the front and the message
// at the back. Standard output receives only the warning line.
TEST_F(OperatorLogTest, AnUnwritableFolderLosesOnlyTheFileEntry) {
    QFile blocker(home.path(QStringLiteral("Actions")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder should be";
    blocker.close();
    testing::internal::CaptureStdout();
    log.write(QStringLiteral("yine de görünür"));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.lines().size(), 2) << "the line and the warning";
    EXPECT_TRUE(log.lines().back().endsWith(QStringLiteral("yine de görünür")));
    EXPECT_EQ(log.lines().front(),
              QStringLiteral("17.05.2024 14:00:00: Saatlik işlem dosyası yazılamıyor (Cannot "
                             "create ") +
                  home.path(QStringLiteral("Actions")) +
                  QStringLiteral(": File exists). Bu saatin olayları dosyaya yazılmıyor; "
                                 "kartlara karar verilmeye devam ediliyor."));
    EXPECT_EQ(QString::fromStdString(out), log.lines().front() + QLatin1Char('\n'));
}

// An hourly file that cannot be written (here a folder stands at its path) is warned about
// once for its hour, naming it: in the view, on standard output and in the error log. Every
// line still reaches the view.
TEST_F(OperatorLogTest, AnHourWhoseFileCannotBeWrittenIsWarnedAboutOnce) {
    // Folders are created at the paths of both hourly files, so writing each file fails with
    // "Cannot write" rather than "Cannot create".
    for (const char* hour : {"2024.05.17.14.ini", "2024.05.17.15.ini"})
        ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("Actions/") + QLatin1String(hour))));
    const auto warningOf = [&](const char* hour) {
        return QStringLiteral("Saatlik işlem dosyası yazılamıyor (Cannot write ") +
               home.path(QStringLiteral("Actions/") + QLatin1String(hour));
    };
    // Three writes fall in hour 14 and one in hour 15, so only two warnings may reach standard
    // output.
    testing::internal::CaptureStdout();
    for (const char* message : {"birinci", "ikinci", "üçüncü"})
        log.write(QString::fromUtf8(message));
    home.setNow(QDateTime(QDate(2024, 5, 17), QTime(15, 0, 0)));
    log.write(QStringLiteral("dördüncü"));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("17.05.2024 14:00:00: ") +
                                    warningOf("2024.05.17.14.ini")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("17.05.2024 15:00:00: ") +
                                    warningOf("2024.05.17.15.ini")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(
        "). Bu saatin olayları dosyaya yazılmıyor; kartlara karar verilmeye devam ediliyor.")));

    // Prepending reverses lines() into oldest-first order, and section(": ", 1) drops the stamp.
    // The expected order is birinci, warning 14, ikinci, üçüncü, dördüncü, warning 15, so each
    // hour's warning follows that hour's first line.
    QStringList shown;
    for (const QString& line : log.lines())
        shown.prepend(line.section(QStringLiteral(": "), 1));
    EXPECT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.filter(QStringLiteral("yazılamıyor")).size(), 2);
    EXPECT_EQ(shown.mid(0, 1) + shown.mid(2, 2) + shown.mid(4, 1),
              QStringList({"birinci", "ikinci", "üçüncü", "dördüncü"}));

    // The error log is an ini file with one section per date, and each of the two warnings must
    // appear there once.
    const IniFile errors(home.path(QStringLiteral("Errors/ErrorLog.Txt")));
    QStringList logged;
    for (const QString& key : errors.readSectionKeys(QStringLiteral("17.05.2024")))
        logged << errors.readString(QStringLiteral("17.05.2024"), key);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].startsWith(warningOf("2024.05.17.14.ini")));
    EXPECT_TRUE(logged[1].startsWith(warningOf("2024.05.17.15.ini")));
}

// Reading the file right after each write must already show "=text" followed by CRLF as its
// ending, so write cannot return before the line is on disk.
TEST_F(OperatorLogTest, EveryLineIsOnDiskWhenWriteReturns) {
    const QString path = home.path(QStringLiteral("Actions/2024.05.17.14.ini"));
    for (const QString& text : {QStringLiteral("birinci"), QStringLiteral("ikinci")}) {
        log.write(text);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().endsWith(("=" + text + "\r\n").toUtf8()))
            << "read by another reader right after the line was logged";
    }
}

// Another program changes the hourly file between two lines of the log. The log's next line
// must land in the file as it now is, with a key the file does not hold yet, and leave the
// other program's change alone.
struct OtherWriter {
    // Label passed to SCOPED_TRACE to name the case.
    const char* what;
    // Changes the hourly file at the given path between the log's two lines.
    std::function<void(const QString& path)> change;
    QStringList valuesAfterTheChange; //!< the file's values before the log's next line
};

// Returns an empty array when the file cannot be opened, as happens after it is removed.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSaveFile writes to a new file and renames it on commit, so the old file is replaced rather than
// rewritten in place.
void replaceContent(const QString& path, const QByteArray& content) {
    QSaveFile file(path); // a new file renamed over the old one, as editors save
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.commit());
}

// Adds bytes at the end without touching the content already there.
void appendContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(content);
}

// Every suffix of the log's second that the file does not hold yet, so a key the log did not
// read from the file collides.
QByteArray everyFreeKeyOfTheSecond(const QString& path) {
    const QByteArray before = contentOf(path);
    QByteArray lines;
    // Covers suffixes 10 to 98, which is 89 keys. After "birinci" has taken one of them, 88
    // remain, which matches the 88 "başka" values expected by the first case; every suffix of the
    // second is then in use.
    for (int suffix = 10; suffix <= 98; ++suffix) {
        const QByteArray key = "17.05.2024 14:00:00 (" + QByteArray::number(suffix) + ")";
        if (!before.contains(key + "="))
            lines += key + "=başka\r\n";
    }
    return lines;
}

// The cases are: appended entries, the same bytes saved again with one value changed, a removed
// file, and a file emptied in place. After removal or emptying, the expected values are empty.
const OtherWriter otherWriters[] = {
    {"appends entries under the keys still free",
     [](const QString& path) { appendContent(path, everyFreeKeyOfTheSecond(path)); },
     QStringList{"birinci"} + QStringList(88, QStringLiteral("başka"))},
    {"saves it again, one value changed, same size",
     [](const QString& path) {
         // "birinci" and "BIRINCI" are both seven bytes, so the file keeps its size and only its
         // content differs.
         replaceContent(path, contentOf(path).replace("=birinci", "=BIRINCI"));
     },
     {"BIRINCI"}},
    {"removes it", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, {}},
    {"empties it in place",
     [](const QString& path) {
         // Opening with Truncate and closing at the end of scope leaves the file at zero bytes.
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
     },
     {}},
};

// Each case makes its own TestHome and takes the path from it. The first assert below expects
// "birinci" there, so the log writes under that home.
TEST_F(OperatorLogTest, AFileChangedBetweenTwoLinesGetsTheNextLineWithANewKey) {
    for (const OtherWriter& other : otherWriters) {
        SCOPED_TRACE(other.what);
        TestHome fresh;
        const QString path = fresh.path(QStringLiteral("Actions/2024.05.17.14.ini"));
        log.write(QStringLiteral("birinci"));
        other.change(path);
        const IniFile file(path);
        // Confirms the other writer's change took effect before the log writes its next line.
        ASSERT_EQ(valuesOf(file), other.valuesAfterTheChange);

        log.write(QStringLiteral("ikinci"));
        EXPECT_EQ(valuesOf(file), other.valuesAfterTheChange + QStringList{"ikinci"});
        const QStringList keys = file.readSectionKeys(QStringLiteral("Liste"));
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "no key twice";
    }
}

// The hour comes from a two-digit 24-hour field: 14:59 is still hour 14, and 03:00 on 2 January
// gives 2024.01.02.03.ini.
TEST(OperatorLogFileName, IsTheHourOfA24HourClock) {
    EXPECT_EQ(OperatorLog::hourlyFileName(QDateTime(QDate(2024, 5, 17), QTime(14, 59))),
              QStringLiteral("2024.05.17.14.ini"));
    EXPECT_EQ(OperatorLog::hourlyFileName(QDateTime(QDate(2024, 1, 2), QTime(3, 0))),
              QStringLiteral("2024.01.02.03.ini"));
}

} // namespace
