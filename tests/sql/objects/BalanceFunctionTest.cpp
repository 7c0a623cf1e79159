// FN_TURNIKE_KART_BAKIYE: the money balance of prepaid turnstile cards (versions 1 and 6)
// and the remaining minutes of time-limited guests (version 8).
#include "FacilityObjects.h"

#include <cmath>

namespace {

// Tests FN_TURNIKE_KART_BAKIYE, built by sql::cardBalanceFunction for a given version and
// installed through the FacilityObjects helpers. MoneyBalance creates the turnstile room and its
// cards, each with folio rows on the turnstile folio. Its tests install version 1 or 6 and call
// the function for an entry or an exit. MinuteAllowance creates reservations with agencies and
// RESOPS allowance rows, then installs version 8. Before a second version is installed, the first
// must be dropped, because every version uses the same function name.
const QString Function = QStringLiteral("FN_TURNIKE_KART_BAKIYE");

//! Prepaid cards of the turnstile reservation, each showing one rule of the money balance.
class MoneyBalance : public FacilityObjects {
protected:
    // C100 pays 50 and is charged 20 twice, leaving 10. C200 is an instant card. C300 checked out
    // with 30 left. C400 and C500 left 10 and 11 minutes ago, against a window of 10. The 1000
    // charge is on folio 9, so C100's turnstile balance ignores it.
    MoneyBalance() {
        addTurnstileRoom();
        setReentryWindow(QStringLiteral("10"));
        const int paying = addTurnstilePerson(QStringLiteral("C100"));
        credit(paying, -50);
        credit(paying, 20);
        credit(paying, 20);
        const int other = addTurnstilePerson(QStringLiteral("C101"));
        credit(other, -500);
        addTurnstilePerson(QStringLiteral("C200"), QStringLiteral("GIZLI"), QStringLiteral("1"));
        credit(
            addTurnstilePerson(QStringLiteral("C300"), QStringLiteral("CO"), QStringLiteral("1")),
            -30);
        credit(addTurnstilePerson(QStringLiteral("C400"), QStringLiteral("COUTTARIHI"),
                                  minutesAgo(10)),
               -7);
        credit(addTurnstilePerson(QStringLiteral("C500"), QStringLiteral("COUTTARIHI"),
                                  minutesAgo(11)),
               -5);
        // A card of another reservation is not a turnstile card, whatever its folio.
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (9, 'I', '101', -1)");
        run("INSERT INTO REZKISI (KNO, MKARTNO) VALUES (9, 'C900')");
        // A charge on another folio does not touch the turnstile balance.
        run(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) VALUES (9, %1, 1000)")
                .arg(paying));
    }

    // Payments are negative BORC amounts on the turnstile folio, so a balance of 10 comes from
    // -(-50 + 20 + 20).
    void credit(int person, double amount) {
        run(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) VALUES (%1, %2, %3)")
                .arg(TurnstileKno)
                .arg(person)
                .arg(amount));
    }
    // The first argument is always 1. The direction is spliced in as given, so callers pass a
    // number or a quoted word such as 'GIRIS'.
    QVariant balance(const QString& direction, const QString& card) {
        return scalar(QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,") + direction +
                      QStringLiteral(",'") + card + QStringLiteral("') AS A"));
    }
};

struct BalanceCase {
    const char* what;
    const char* card;
    double version1; //!< entry, TINYINT 1
    double version6; //!< entry, 'GIRIS'
};

TEST_F(MoneyBalance, EntriesOfVersionsOneAndSix) {
    const BalanceCase cases[] = {
        {"credit 50, two charges of 20", "C100", 10, 10},
        {"instant card", "C200", 1000, 1000},
        {"checked out: version 1 does not know the person", "C300", 0, 30},
        {"left 10 minutes ago, window 10", "C400", 1000, 1000},
        {"left 11 minutes ago, window 10", "C500", 5, 5},
        {"card of another reservation", "C900", 0, 0},
        {"unknown card", "C999", 0, 0},
    };
    // Version 1 takes numeric directions and version 6 takes 'GIRIS' or 'CIKIS'. They differ only
    // for C300, which gives 0 on version 1 and its remaining 30 on version 6.
    installFunction(Function, QStringLiteral("1"), sql::cardBalanceFunction(QStringLiteral("1")));
    for (const BalanceCase& c : cases)
        EXPECT_EQ(balance(QStringLiteral("1"), QLatin1String(c.card)).toDouble(), c.version1)
            << c.what;

    run("DROP FUNCTION FN_TURNIKE_KART_BAKIYE");
    installFunction(Function, QStringLiteral("6"), sql::cardBalanceFunction(QStringLiteral("6")));
    for (const BalanceCase& c : cases)
        EXPECT_EQ(balance(QStringLiteral("'GIRIS'"), QLatin1String(c.card)).toDouble(), c.version6)
            << c.what;
}

// On exit a card of a turnstile person gets 1000, and an unknown card gets 0. The checked-out C300
// gets 0 on version 1 but 1000 on version 6.
TEST_F(MoneyBalance, AnExitPassesWithoutBalanceOnlyForAPersonOfTheTurnstile) {
    installFunction(Function, QStringLiteral("1"), sql::cardBalanceFunction(QStringLiteral("1")));
    EXPECT_EQ(balance(QStringLiteral("0"), QStringLiteral("C100")).toDouble(), 1000);
    EXPECT_EQ(balance(QStringLiteral("0"), QStringLiteral("C999")).toDouble(), 0);
    EXPECT_EQ(balance(QStringLiteral("0"), QStringLiteral("C300")).toDouble(), 0);

    run("DROP FUNCTION FN_TURNIKE_KART_BAKIYE");
    installFunction(Function, QStringLiteral("6"), sql::cardBalanceFunction(QStringLiteral("6")));
    EXPECT_EQ(balance(QStringLiteral("'CIKIS'"), QStringLiteral("C100")).toDouble(), 1000);
    EXPECT_EQ(balance(QStringLiteral("'CIKIS'"), QStringLiteral("C300")).toDouble(), 1000);
    EXPECT_EQ(balance(QStringLiteral("'CIKIS'"), QStringLiteral("C999")).toDouble(), 0);
}

// Without the window key, C400, which left 10 minutes ago, falls back to its own credit of 7 on
// entry. It still gets 1000 on exit.
TEST_F(MoneyBalance, WithoutTheReentryKeyOnlyExitsAndInstantCardsPassFree) {
    removeReentryWindow();
    installFunction(Function, QStringLiteral("1"), sql::cardBalanceFunction(QStringLiteral("1")));
    EXPECT_EQ(balance(QStringLiteral("1"), QStringLiteral("C400")).toDouble(), 7);
    EXPECT_EQ(balance(QStringLiteral("1"), QStringLiteral("C200")).toDouble(), 1000);
    EXPECT_EQ(balance(QStringLiteral("0"), QStringLiteral("C400")).toDouble(), 1000);
}

// The key is stored under HOTEL/Genel with 15 minutes. C500 left 11 minutes ago, which falls
// within that window, so it gets 1000.
TEST_F(MoneyBalance, TheReentryWindowIsFoundUnderAnyProgramAndSection) {
    removeReentryWindow();
    run("INSERT INTO CONFIG (PROGNAME, SECTIONSTR, KEYNAME, VALUESTR) "
        "VALUES ('HOTEL', 'Genel', 'Tekrar Giris Suresi dk', '15')");
    installFunction(Function, QStringLiteral("1"), sql::cardBalanceFunction(QStringLiteral("1")));
    EXPECT_EQ(balance(QStringLiteral("1"), QStringLiteral("C500")).toDouble(), 1000);
}

TEST_F(MoneyBalance, AReentryWindowThatIsNoIntegerMakesTheFunctionFail) {
    setReentryWindow(QStringLiteral("on"));
    installFunction(Function, QStringLiteral("1"), sql::cardBalanceFunction(QStringLiteral("1")));
    // The error of converting 'on' to a number surfaces from the call as db::Error.
    EXPECT_THROW(balance(QStringLiteral("1"), QStringLiteral("C100")), db::Error);
}

//! Time-limited guests: the card number ends in the reservation number.
class MinuteAllowance : public FacilityObjects {
protected:
    // Agency 10 has DEVRETATIL 0, 11 has 1 and 12 has NULL. The allowance is OPSN1 minus OPSN2, so
    // 600 - 550 gives 50. A sharer not in house, or a reservation sharing with itself, keeps its
    // own allowance: 80 for 66666666 and 90 - 10 = 80 for 77777777.
    MinuteAllowance() {
        run("INSERT INTO ACENTA (ACENTAID, DEVRETATIL) VALUES (10, 0), (11, 1), (12, NULL)");
        reservation(12345678, "'I'", 11, "NULL", "600, 550");
        reservation(12345679, "'I'", 10, "NULL", "600, 550");
        reservation(12345680, "'I'", 11, "NULL", nullptr);
        reservation(22222222, "'I'", 11, "12345678", "100, 0");
        reservation(33333333, "'O'", 11, "NULL", "600, 0");
        reservation(44444444, "'I'", 99, "NULL", "600, 0");
        reservation(55555555, "'I'", 12, "NULL", "100, 30");
        reservation(66666666, "'I'", 11, "33333333", "80, 0");
        reservation(77777777, "'I'", 11, "77777777", "90, 10");
        installFunction(Function, QStringLiteral("8"),
                        sql::cardBalanceFunction(QStringLiteral("8")));
    }

    void reservation(int kno, const char* state, int agency, const char* shareNo,
                     const char* allowance) {
        // state and shareNo are SQL literals and are spliced in unquoted. A null allowance inserts
        // no RESOPS row.
        run(QStringLiteral("INSERT INTO RES (KNO, DURUM, ACENTAID, SHARENO) VALUES (%1, %2, %3, "
                           "%4)")
                .arg(kno)
                .arg(QLatin1String(state))
                .arg(agency)
                .arg(QLatin1String(shareNo)));
        if (allowance)
            run(QStringLiteral("INSERT INTO RESOPS (KNO, OPSN1, OPSN2) VALUES (%1, %2)")
                    .arg(kno)
                    .arg(QLatin1String(allowance)));
    }
};

TEST_F(MinuteAllowance, Version8) {
    struct {
        const char* what;
        int direction;
        const char* card;
        // A double cannot hold NULL, so NaN marks the cases that must return NULL.
        double expected; //!< NaN: NULL
    } cases[] = {
        {"held to the allowance, 600 granted, 550 used", 1, "0012345678", 50},
        {"agency not held to an allowance", 1, "0012345679", 999},
        {"held, without an allowance row", 1, "0012345680", 0},
        {"sharing another's allowance", 1, "0022222222", 50},
        {"reservation not in house", 1, "0033333333", NAN},
        {"agency missing", 1, "0044444444", NAN},
        {"DEVRETATIL NULL is held like 1", 1, "0055555555", 70},
        {"sharer not in house: own allowance", 1, "0066666666", 80},
        {"sharing with itself: own allowance", 1, "0077777777", 80},
        {"unknown card", 1, "0099999999", NAN},
        {"exit, held to the allowance", 2, "0012345678", 999},
        {"exit, unknown card", 2, "0099999999", 999},
        {"direction 0 counts as an entry", 0, "0012345678", 50},
    };
    // On exit (2) every card gets 999, even an unknown one. Direction 0 gives the same value as an
    // entry.
    for (const auto& c : cases) {
        const QVariant value =
            scalar(QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,%1,'%2') AS A")
                       .arg(c.direction)
                       .arg(QLatin1String(c.card)));
        if (std::isnan(c.expected))
            EXPECT_TRUE(value.isNull()) << c.what << ": " << value.toString().toStdString();
        else
            EXPECT_EQ(value.toDouble(), c.expected) << c.what;
    }
}

TEST_F(MinuteAllowance, ACardNumberNotEndingInDigitsMakesTheFunctionFail) {
    // The card's trailing part is read as a reservation number, so letters make the conversion
    // fail, and the error surfaces as db::Error.
    EXPECT_THROW(scalar("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,1,'ABCDEFGHIJ') AS A"), db::Error);
}

} // namespace
