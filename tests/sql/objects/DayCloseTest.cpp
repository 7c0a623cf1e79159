// SP_TURNIKE_GUNU_KAPAT: the working date's open entries of time-limited guests are closed at
// the closing time and their minutes booked.
#include "FacilityObjects.h"

namespace {

class DayClose : public FacilityObjects {
protected:
    DayClose() {
        createTable(QStringLiteral("TurnikeResGecis"), sql::passTableColumns());
        run("INSERT INTO ACENTA (ACENTAID, DEVRETATIL) VALUES (10, 0), (11, 1)");
        run("INSERT INTO RES (KNO, DURUM, ACENTAID, SHARENO) VALUES "
            "(12345678, 'I', 11, NULL), (12345679, 'O', 10, 0), (22222222, 'I', 11, 12345678)");
        run("INSERT INTO RESOPS (KNO, OPSN1, OPSN2) VALUES "
            "(12345678, 600, 550), (12345679, 600, 100), (22222222, 100, 20)");
        installProcedure(QStringLiteral("SP_TURNIKE_GUNU_KAPAT"), QStringLiteral("1"),
                         sql::dayCloseProcedure(QStringLiteral("1")));
    }

    // The old row is deleted first, so only one 'Kapanis Saati' setting exists when the procedure
    // reads it. The text goes in unchanged, which lets ClosingTimeTexts feed it malformed values.
    void setClosingTime(const QString& text) {
        run("DELETE FROM CONFIG WHERE KEYNAME = 'Kapanis Saati'");
        run(QStringLiteral("INSERT INTO CONFIG (PROGNAME, SECTIONSTR, KEYNAME, VALUESTR) VALUES "
                           "('HOTEL', 'Turnike', 'Kapanis Saati', '%1')")
                .arg(text));
    }
    //! An open entry of the card of reservation `kno`, each at its own turnstile; answers its id.
    int enter(int kno, const char* at) {
        // Each entry gets turnstile 5 plus the rows already present, so the first entry gets 5 and
        // the second 6. Because every entry is at a different turnstile, the test can check that
        // the exit turnstile is copied from the entry's own row. The card is '00' followed by the
        // kno, as in '0012345678'.
        run(QStringLiteral("INSERT INTO TurnikeResGecis (KNO, GIRIS, GTURNIKEID, CIKIS, KARTNO, "
                           "SURE) VALUES (%1, '%2', %3, NULL, '00%1', 0)")
                .arg(kno)
                .arg(QLatin1String(at))
                .arg(5 + scalar("SELECT COUNT(*) FROM TurnikeResGecis").toInt()));
        // lastIdentity answers the ID the insert above generated, which closingOf then looks up.
        return db().lastIdentity().toInt();
    }
    // The values are kept as QVariant so that a NULL exit or exit turnstile can be told apart from
    // a real value.
    struct Closing {
        QVariant exit;
        QVariant exitTurnstile;
        QVariant entryTurnstile;
        int minutes;
    };
    Closing closingOf(int id) {
        const db::Result row = db().query(
            QStringLiteral("SELECT CIKIS, CTURNIKEID, GTURNIKEID, SURE FROM TurnikeResGecis "
                           "WHERE ID=%1")
                .arg(id));
        return {row.value(0, 0), row.value(0, 1), row.value(0, 2), row.value(0, 3).toInt()};
    }
    int usedMinutes(int kno) {
        return scalar(QStringLiteral("SELECT OPSN2 FROM RESOPS WHERE KNO=%1").arg(kno)).toInt();
    }
    void closeDay() { run("EXEC SP_TURNIKE_GUNU_KAPAT"); }

    // The working date 2024-03-05, set in PTARIH by the base fixture, combined with the "23:00"
    // that most tests set as the closing time.
    const QDateTime closingMoment{QDate(2024, 3, 5), QTime(23, 0)};
};

// Expected minutes are closing minus entry: 21:00 gives 120, 22:30 gives 30, and 23:30 gives -30,
// so an entry after the closing time is still closed and books a negative amount. Entries dated 4
// and 6 March lie outside the working date and must stay open.
TEST_F(DayClose, ClosesTheWorkingDatesOpenEntriesAtTheClosingTime) {
    setClosingTime(QStringLiteral("23:00"));
    const int first = enter(12345678, "2024-03-05 21:00");
    const int second = enter(12345678, "2024-03-05 22:30");
    const int late = enter(12345678, "2024-03-05 23:30");
    const int yesterday = enter(12345678, "2024-03-04 20:00");
    const int tomorrow = enter(12345678, "2024-03-06 08:00");
    run("INSERT INTO TurnikeResGecis (KNO, GIRIS, GTURNIKEID, CTURNIKEID, CIKIS, KARTNO, SURE) "
        "VALUES (12345678, '2024-03-05 09:00', 1, 2, '2024-03-05 09:40', '0012345678', 40)");
    const int alreadyClosed = db().lastIdentity().toInt();
    closeDay();

    const struct {
        const char* what;
        int id;
        int minutes;
    } closed[] = {{"first of two", first, 120},
                  {"second of two", second, 30},
                  {"after the closing time", late, -30}};
    for (const auto& c : closed) {
        const Closing closing = closingOf(c.id);
        EXPECT_EQ(closing.exit.toDateTime(), closingMoment) << c.what;
        EXPECT_EQ(closing.exitTurnstile.toInt(), closing.entryTurnstile.toInt()) << c.what;
        EXPECT_EQ(closing.minutes, c.minutes) << c.what;
    }
    for (int untouched : {yesterday, tomorrow}) {
        const Closing closing = closingOf(untouched);
        EXPECT_TRUE(closing.exit.isNull());
        EXPECT_TRUE(closing.exitTurnstile.isNull());
        EXPECT_EQ(closing.minutes, 0);
    }
    EXPECT_EQ(closingOf(alreadyClosed).minutes, 40);
    EXPECT_EQ(closingOf(alreadyClosed).exit.toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(9, 40)));
    // 550 already used plus 120, 30 and -30 gives 670.
    EXPECT_EQ(usedMinutes(12345678), 550 + 120 + 30 - 30);
}

// 22222222 shares 12345678's allowance, so its 60 minutes (22:00 to 23:00) land on 12345678,
// giving 550 + 60 = 610, while its own 20 stays. Checked-out 12345679 under the agency without
// limit still books 45 minutes (22:15 to 23:00): 100 + 45 = 145.
TEST_F(DayClose, SharedAllowanceAndAgenciesWithoutLimitAreBookedAndAnyStateCounts) {
    setClosingTime(QStringLiteral("23:00"));
    enter(22222222, "2024-03-05 22:00");
    enter(12345679, "2024-03-05 22:15");
    closeDay();
    EXPECT_EQ(usedMinutes(12345678), 610) << "the sharer's allowance";
    EXPECT_EQ(usedMinutes(22222222), 20);
    EXPECT_EQ(usedMinutes(12345679), 145) << "a checked-out reservation without limit";
}

// Kno 99999999 has no RES or RESOPS row. Its entry is still closed with 180 minutes (20:00 to
// 23:00), yet 12345678, entered just before it, gets only its own 60 minutes: 610.
TEST_F(DayClose, AnEntryWithoutReservationBooksNothingAndNotOnThePreviousEntrys) {
    setClosingTime(QStringLiteral("23:00"));
    enter(12345678, "2024-03-05 22:00");
    const int unknown = enter(99999999, "2024-03-05 20:00");
    closeDay();
    EXPECT_EQ(usedMinutes(12345678), 610);
    EXPECT_EQ(closingOf(unknown).minutes, 180);
    EXPECT_EQ(closingOf(unknown).exit.toDateTime(), closingMoment);
}

// Each case enters at 07:00 on the working date. A valid text closes the entry at that time, so
// "22:45:30" gives 56730 seconds, and integer division by 60 makes 945 minutes. A text that is
// empty, out of range, not a time, without a colon, or a date closes nothing.
TEST_F(DayClose, ClosingTimeTexts) {
    const struct {
        const char* text;
        QTime closing; //!< invalid: nothing is closed
    } cases[] = {
        {"23:00", QTime(23, 0)},    {"9:30", QTime(9, 30)},
        {" 21:15 ", QTime(21, 15)}, {"22:45:30", QTime(22, 45, 30)},
        {"8:05:00", QTime(8, 5)},   {"", QTime()},
        {"25:00", QTime()},         {"23:60", QTime()},
        {"kapanis", QTime()},       {"2300", QTime()},
        {"2024-03-05", QTime()},
    };
    for (const auto& c : cases) {
        // Both statements run as one batch and reset the entries and the used minutes, so the
        // cases do not add up across iterations.
        run("DELETE FROM TurnikeResGecis UPDATE RESOPS SET OPSN2 = 550 WHERE KNO = 12345678");
        setClosingTime(QLatin1String(c.text));
        const int entry = enter(12345678, "2024-03-05 07:00");
        closeDay();
        const Closing closing = closingOf(entry);
        if (c.closing.isValid()) {
            const QDateTime moment(QDate(2024, 3, 5), c.closing);
            EXPECT_EQ(closing.exit.toDateTime(), moment) << '"' << c.text << '"';
            const int minutes = int(QDateTime(QDate(2024, 3, 5), QTime(7, 0)).secsTo(moment) / 60);
            EXPECT_EQ(closing.minutes, minutes) << '"' << c.text << '"';
            EXPECT_EQ(usedMinutes(12345678), 550 + minutes) << '"' << c.text << '"';
        } else {
            EXPECT_TRUE(closing.exit.isNull()) << '"' << c.text << '"';
            EXPECT_EQ(usedMinutes(12345678), 550) << '"' << c.text << '"';
        }
    }
}

// Without the setting the entry stays open and its minutes are not lost. A later close with 23:00
// still books 21:00 to 23:00: 550 + 120 = 670.
TEST_F(DayClose, WithoutAClosingTimeNothingIsClosedAndNoMinuteIsLost) {
    run("DELETE FROM CONFIG WHERE KEYNAME = 'Kapanis Saati'");
    const int entry = enter(12345678, "2024-03-05 21:00");
    closeDay();
    EXPECT_TRUE(closingOf(entry).exit.isNull());
    EXPECT_EQ(usedMinutes(12345678), 550);

    setClosingTime(QStringLiteral("23:00"));
    closeDay();
    EXPECT_EQ(closingOf(entry).minutes, 120) << "a later close books the entry";
    EXPECT_EQ(usedMinutes(12345678), 670);
}

// Moving PTARIH back to 4 March closes only that day's entry at 23:00 on 4 March (21:30 to 23:00
// is 90 minutes). The entry of 5 March stays open even though it is older than the closing moment
// by date.
TEST_F(DayClose, TheWorkingDateDecidesWhichDayIsClosed) {
    setClosingTime(QStringLiteral("23:00"));
    const int today = enter(12345678, "2024-03-05 21:00");
    const int yesterday = enter(12345678, "2024-03-04 21:30");
    run("UPDATE PTARIH SET TARIH = '2024-03-04'");
    closeDay();
    EXPECT_TRUE(closingOf(today).exit.isNull());
    EXPECT_EQ(closingOf(yesterday).exit.toDateTime(), QDateTime(QDate(2024, 3, 4), QTime(23, 0)));
    EXPECT_EQ(closingOf(yesterday).minutes, 90);
}

} // namespace
