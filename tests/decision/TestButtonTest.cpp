// The main window's test button: a real decision for the test card at turnstile 1, told to
// the operator in words.
#include "DecisionFixture.h"
#include "app/TFDM.h"
#include "app/TFMain.h"

#include <QToolButton>

namespace {

class TestButton : public DecisionFixture {
protected:
    // Installs the pass objects into the test database before each test.
    TestButton() { installPassObjects(QStringLiteral("1"), QStringLiteral("1")); }

    //! Clicks the button; answers the message box it showed.
    QString click() {
        // Cleared first so that shown() holds only what this click produced.
        facility.ui.clear();
        // The button is looked up by its object name. A null result would crash here, so the name
        // must match the one the window gives it.
        window.findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
        EXPECT_EQ(facility.ui.shown().size(), 1);
        EXPECT_EQ(facility.ui.shown().value(0).what, QStringLiteral("Information"));
        return facility.ui.shown().value(0).text;
    }

    // Members are built in declaration order. The service is built from dm.mail() and the window
    // from the service, so these three declarations must stay in this order.
    TFDM dm;
    TurnstileService service{dm.mail()};
    TFMain window{service};
};

TEST_F(TestButton, ShowsWhetherTheTestCardMayPassAfterRecordingIt) {
    // An unused ticket (GECTI 0) with barcode 1234.
    run("INSERT INTO ADSSATIR_BARKOD (BARKOD, GECTI) VALUES ('1234', 0)");

    // The first click lets the ticket pass and marks it used.
    EXPECT_EQ(click(), QStringLiteral("Test kartı 1234, 1. Turnike: GEÇİŞ İZNİ VERİLDİ. Geçiş "
                                      "veritabanına kaydedildi.\nAyrıntılar Bilgi Akışı "
                                      "sayfasındadır."));
    // The second click on the same ticket is refused.
    EXPECT_EQ(click(), QStringLiteral("Test kartı 1234, 1. Turnike: GEÇİŞ İZNİ VERİLMEDİ.\n"
                                      "Ayrıntılar Bilgi Akışı sayfasındadır."));

    // After the two clicks, exactly one ticket row is marked as used.
    EXPECT_EQ(count(QStringLiteral("ADSSATIR_BARKOD"), QStringLiteral("GECTI=1")), 1);
    ASSERT_EQ(service.log().lines().size(), 2);
    EXPECT_TRUE(service.log().lines()[0].endsWith(QStringLiteral(": 1. Turnike : 1234 KART "
                                                                 "TANIMLI DEGIL")));
    EXPECT_TRUE(
        service.log().lines()[1].endsWith(QStringLiteral(": 1. Turnike : 1234 ADSSATIR_BARKOD")));
}

// BakiyeKontrol and KartNoKontrol are called directly on the window, and their outcome and log
// lines are checked.
TEST_F(TestButton, TheMainWindowKeepsTheDecisionsNames) {
    const int person = addPerson(RoomKno, QStringLiteral("R1"));
    addCredit(RoomKno, person, 50);

    // Room card R1 has a credit of 50, and it passes at turnstile 1. The log line shows a product
    // price of 0.
    EXPECT_TRUE(window.BakiyeKontrol(1, QStringLiteral("1"), QStringLiteral("R1")));
    EXPECT_FALSE(window.KartNoKontrol(1, QStringLiteral("NOBODY")));

    EXPECT_TRUE(service.log().lines()[0].endsWith(QStringLiteral("1. Turnike : NOBODY KART "
                                                                 "TANIMLI DEGIL")));
    EXPECT_TRUE(
        service.log().lines()[1].endsWith(QStringLiteral("R1 nolu kart bakiye 50 Urun Fiyat: 0")));
}

} // namespace
