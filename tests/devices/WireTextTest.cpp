// The parsers of the turnstiles' wire texts: the socket turnstile's framing and card field,
// the UDP datagram and the access controller's real-time log.
#include "devices/RealTimeLog.h"
#include "devices/SocketReport.h"
#include "devices/SplitToList.h"
#include "devices/UdpDatagram.h"

#include <gtest/gtest.h>
#include <ostream>

// Gives googletest a printer for QString, so a failed expectation shows the text in double quotes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// The same for QByteArray: the bytes are written out as they stand, between quotes.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

// The cases fix the split rule. An empty text gives one empty field, and a leading separator gives
// an empty first field. A separator at the end adds nothing, so ";" gives only {""}. Blanks inside
// a field are kept, as " 4711 " shows.
TEST(SplitToList, KeepsALeadingEmptyFieldButAddsNoTrailingOne) {
    const struct {
        const char* text;
        QStringList fields;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;b;", {"a", "b"}},
        {";a", {"", "a"}},
        {"", {""}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"TURNIKE;1;1;0; 4711 ", {"TURNIKE", "1", "1", "0", " 4711 "}},
    };
    // Each failure is tagged with its input text, so the case that broke is named.
    for (const auto& c : cases)
        EXPECT_EQ(SplitToList(QString::fromLatin1(c.text), QLatin1Char(';')), c.fields) << c.text;
}

// In "a;" followed by 1200 'x', the second field is everything after the first separator. It comes
// back cut to 1000 characters, and there are still exactly two fields.
TEST(SplitToList, CutsTheRemainderAfterEachFieldTo1000Characters) {
    const QString text = QStringLiteral("a;") + QString(1200, QLatin1Char('x'));
    const QStringList fields = SplitToList(text, QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[1].size(), 1000);
}

// "[TURNIKE;1;1;0; 4711 ]" has five fields, and its fifth, " 4711 ", comes back trimmed as "4711".
// With six or more fields the sixth is taken, so "[TURNIKE;1;1;0;1;2;3]" gives "2". A blank chosen
// field, or fewer than five fields, gives the empty card.
TEST(SocketReport, TakesTheFifthOfFiveFieldsAndTheSixthOfMore) {
    const struct {
        const char* report;
        const char* card;
    } cases[] = {
        {"[TURNIKE;1;1;0; 4711 ]", "4711"},
        {"[TURNIKE;1;1;0;4711;]", "4711"},     // a trailing ";" adds no field
        {"[TURNIKE;1;1;0;1234;5678]", "5678"}, // six fields: the sixth
        {"[TURNIKE;1;1;0;1;2;3]", "2"},        // seven: still the sixth
        {"[TURNIKE;1;1;0]", ""},               // four fields
        {"[TURNIKE;1;1;0;   ]", ""},           // a blank card field
        {"[TURNIKE;1;1;0;1234; ]", ""},        // a blank sixth field
        {"[GETSTA]", ""},
    };
    // CardNumber is given the whole framed report, brackets included.
    for (const auto& c : cases)
        EXPECT_EQ(socketprotocol::CardNumber(QString::fromLatin1(c.report)),
                  QString::fromLatin1(c.card))
            << c.report;
}

// An acknowledgement is ignored, and so is a report whose third field is empty. The full report is
// not ignored.
TEST(SocketReport, IgnoresAcknowledgesAndEmptyFields) {
    EXPECT_TRUE(socketprotocol::IsIgnored(QStringLiteral("[ACK]")));
    EXPECT_TRUE(socketprotocol::IsIgnored(QStringLiteral("[TURNIKE;1;;0;4711]")));
    EXPECT_FALSE(socketprotocol::IsIgnored(QStringLiteral("[TURNIKE;1;1;0;4711]")));
}

// One append can serve several reports: each keeps its brackets and loses its "\r\n", nothing
// stays pending, and nothing counts as dropped.
TEST(SocketReportFramer, TwoReportsInOneReadAreTwoReports) {
    SocketReportFramer framer;
    EXPECT_EQ(framer.append("[A;1;1;0;11]\r\n[A;1;1;0;22]\r\n"),
              (QList<QByteArray>{"[A;1;1;0;11]", "[A;1;1;0;22]"}));
    EXPECT_EQ(framer.pendingBytes(), 0);
    EXPECT_EQ(framer.takeDroppedBytes(), 0);
}

// A partial report is kept between appends and served on the append that brings its "]". The
// line-end bytes before the "[" or after the "]" produce nothing.
TEST(SocketReportFramer, AReportSplitOverReadsIsOneReport) {
    SocketReportFramer framer;
    EXPECT_TRUE(framer.append("\r\n[A;1;1").isEmpty());
    EXPECT_TRUE(framer.append(";0;4").isEmpty());
    EXPECT_EQ(framer.append("711]\r"), QList<QByteArray>{"[A;1;1;0;4711]"});
    EXPECT_TRUE(framer.append("\n").isEmpty());
}

// "noise" and "tail" lie outside brackets, so they are skipped without counting as dropped. The
// "\r\n" inside the brackets is taken out of the served report.
TEST(SocketReportFramer, LineEndsInsideAReportAreRemovedAndTextOutsideIsSkipped) {
    SocketReportFramer framer;
    EXPECT_EQ(framer.append("noise[A;1;\r\n1;0;4711]tail"), QList<QByteArray>{"[A;1;1;0;4711]"});
    EXPECT_EQ(framer.takeDroppedBytes(), 0);
}

// The unfinished "[A;1;" is five bytes, and those five are what the dropped count reports when the
// next "[" starts a new report.
TEST(SocketReportFramer, ANewBracketDropsTheUnfinishedReport) {
    SocketReportFramer framer;
    EXPECT_EQ(framer.append("[A;1;[A;1;1;0;4711]"), QList<QByteArray>{"[A;1;1;0;4711]"});
    EXPECT_EQ(framer.takeDroppedBytes(), 5);
}

// An open bracket followed by MaxReportBytes digits, with no "]", is dropped whole: all
// MaxReportBytes + 1 bytes are counted and nothing stays pending.
TEST(SocketReportFramer, AnOverlongReportIsDroppedAndTheNextOneServed) {
    SocketReportFramer framer;
    const QByteArray overlong = '[' + QByteArray(SocketReportFramer::MaxReportBytes, '9');
    EXPECT_TRUE(framer.append(overlong).isEmpty());
    EXPECT_EQ(framer.takeDroppedBytes(), SocketReportFramer::MaxReportBytes + 1);
    EXPECT_EQ(framer.pendingBytes(), 0);
    // The leftover "999]" now lies outside any report, so it is skipped and the following
    // bracketed report is served.
    EXPECT_EQ(framer.append("999]\r\n[A;1;1;0;4711]"), QList<QByteArray>{"[A;1;1;0;4711]"});
    EXPECT_EQ(framer.takeDroppedBytes(), 0);
}

// "#C 1 " is five bytes, then sixteen card characters and a closing "#", which makes 22. Only that
// length yields a direction and a card; 21 or 23 bytes, or an empty datagram, leave both empty.
// text holds the bytes as they came in every case.
TEST(UdpDatagram, OnlyTwentyTwoCharactersCarryACard) {
    const struct {
        QByteArray bytes;
        const char* direction;
        const char* card;
    } cases[] = {
        {"#C 1 0000000000001234#", "1", "0000000000001234"},
        {"#C 1 000000000001234#", "", ""},   // 21
        {"#C 1 00000000000001234#", "", ""}, // 23
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const UdpDatagram datagram = UdpDatagram::parse(c.bytes);
        EXPECT_EQ(datagram.direction, QString::fromLatin1(c.direction)) << c.bytes.constData();
        EXPECT_EQ(datagram.card, QString::fromLatin1(c.card)) << c.bytes.constData();
        EXPECT_EQ(datagram.text, QString::fromLatin1(c.bytes));
    }
}

// The second character picks the kind: "#" marks the datagram ignored and "D" marks a pass report,
// while "C" is no pass report. An "=" inside the card, or text of no such shape, is unreadable.
TEST(UdpDatagram, KindsAndUnreadableDatagrams) {
    EXPECT_TRUE(UdpDatagram::parse("## 1 0000000000001234#").ignored);
    EXPECT_TRUE(UdpDatagram::parse("#D 2 0000000000001234#").passReport);
    EXPECT_FALSE(UdpDatagram::parse("#C 2 0000000000001234#").passReport);
    EXPECT_TRUE(UdpDatagram::parse("#C 1 00000000=0001234#").unreadable);
    EXPECT_TRUE(UdpDatagram::parse("a:b").unreadable);
    // Direction 1 gives "GIRIS", 2 gives "CIKIS", and any other digit gives the empty word.
    EXPECT_EQ(UdpDatagram::parse("#C 1 0000000000001234#").directionWord(), "GIRIS");
    EXPECT_EQ(UdpDatagram::parse("#C 2 0000000000001234#").directionWord(), "CIKIS");
    EXPECT_EQ(UdpDatagram::parse("#C 3 0000000000001234#").directionWord(), "");
    // Bytes are characters one to one, whatever their value.
    EXPECT_EQ(UdpDatagram::parse("\xff\x01").text, QString::fromLatin1("\xff\x01"));
}

// The number is the card's last eight characters, and it is returned only when they read as a
// whole number. "00001234" passes, and so does "-0001234" with a leading minus. A letter, an inner
// blank, quotes, or a run of minus signs ending in a blank give nullopt.
TEST(UdpDatagram, TheReservationNumberIsTheCardsLastEightCharactersWhenWhole) {
    const struct {
        QByteArray bytes;
        std::optional<QString> number;
    } cases[] = {
        {"#C 1 1111111100001234#", QStringLiteral("00001234")},
        {"#C 1 11111111-0001234#", QStringLiteral("-0001234")},
        {"#C 1 1111111100A01234#", std::nullopt},
        {"#C 1 11111111 0001234#", std::nullopt},
        {"#C 1 11111111'OR'1'1#", std::nullopt},
        {"#C 1 1111111-------- #", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UdpDatagram::parse(c.bytes).reservationNumber(), c.number) << c.bytes.constData();
}

// The records sit at the start of a zero-filled block of BufferSize bytes. text comes back as
// exactly the records, so the zero bytes are left out.
TEST(RealTimeLog, TakesCardAndDoorOfTheFirstRecord) {
    QByteArray buffer(RealTimeLog::BufferSize, '\0');
    const QByteArray records = "2026-01-31 09:15:00,0,12345678,2,0,0,4\r\n"
                               "2026-01-31 09:15:01,0,87654321,1,0,0,4\r\n";
    buffer.replace(0, records.size(), records);
    const RealTimeLog log = RealTimeLog::parse(buffer);
    EXPECT_EQ(log.text, QString::fromLatin1(records));
    EXPECT_TRUE(log.hasFields());
    // Card and door are the third and fourth comma fields of the first record, giving "12345678"
    // and "2". The second record is not read.
    EXPECT_EQ(log.card, "12345678");
    EXPECT_EQ(log.door, "2");
    EXPECT_TRUE(log.hasCard());
}

// An all-zero buffer, or text without commas, has no fields. A record of only three fields has
// fields but no card.
TEST(RealTimeLog, EmptyStatusAndShortRecordsHoldNoCard) {
    const struct {
        QByteArray buffer;
        bool fields;
        const char* card;
        bool hasCard;
    } cases[] = {
        {QByteArray(RealTimeLog::BufferSize, '\0'), false, "", false},
        {"2026-01-31 09:15:00,0,0,0,255,0,0\r\n", true, "0", false},
        {"t,0,123,1,0,0,4", true, "123", false},
        {"t,0,1234,1", true, "1234", true},
        {"t,0,1234", true, "", false},
        {"no fields", false, "", false},
    };
    for (const auto& c : cases) {
        const RealTimeLog log = RealTimeLog::parse(c.buffer);
        EXPECT_EQ(log.hasFields(), c.fields) << c.buffer.constData();
        EXPECT_EQ(log.card, QString::fromLatin1(c.card)) << c.buffer.constData();
        EXPECT_EQ(log.hasCard(), c.hasCard) << c.buffer.constData();
    }
}

} // namespace
