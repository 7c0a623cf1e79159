/*
 * Checks the turnstile service's main window: the named widgets, menu items and status panels it
 * builds, its five turnstile pictures and how they follow turnstile states, and its log memo. The
 * fixture builds TFDM, then a TurnstileService from its mail, then TFMain on that service, all
 * inside a TestHome whose folder is searched for picture files. One test builds its own window
 * after storing settings, so that showing it runs the start-up and sign-in through the event loop.
 * Pictures are compared pixel by pixel against DrawTurnstilePicture output.
 */
#include "EmbeddedFacility.h"
#include "TestHome.h"
#include "app/TFDM.h"
#include "app/TFMain.h"
#include "app/TurnstilePictures.h"
#include "data/Globals.h"
#include "decision/TurnstileSettings.h"

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    TestHome home;
    TFDM dm;
    // Declared between dm and window because each member is built from the one before it and
    // destroyed in reverse order.
    TurnstileService service{dm.mail()};
    TFMain window{service};
};

TEST_F(MainWindowTest, HasTheControlsOfTheTurnstileService) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vestara Turnike Servis"));
    // Pictures 1 to 5 are 48 by 48 scaled labels whose Tag property holds their number.
    for (int number = 1; number <= 5; ++number) {
        QLabel* image = window.picture(number);
        ASSERT_NE(image, nullptr) << number;
        EXPECT_EQ(image->size(), QSize(48, 48));
        EXPECT_EQ(image->property("Tag").toInt(), number);
        EXPECT_TRUE(image->hasScaledContents());
    }
    EXPECT_NE(window.findChild<QToolButton*>(QStringLiteral("SpeedButton1")), nullptr);

    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Bilgi Akışı"));
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("mmLog"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());

    auto* bar = window.findChild<QStatusBar*>(QStringLiteral("sBar"));
    ASSERT_NE(bar, nullptr);
    auto* first = bar->findChild<QLabel*>(QStringLiteral("Panel0"));
    auto* second = bar->findChild<QLabel*>(QStringLiteral("Panel1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), QStringLiteral("Vestara Turnike "));
    EXPECT_EQ(first->width(), 300);
    EXPECT_EQ(second->width(), 50);
    EXPECT_TRUE(second->text().isEmpty());

    auto* system = window.findChild<QMenu*>(QStringLiteral("Ayarlar1"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->title(), QStringLiteral("Sistem"));
    QStringList items;
    for (const QAction* action : system->actions())
        items << action->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(items,
              QStringList({"KonfigurasyonTablosu1=Konfigurasyon Tablosu", "KartVer1=Kart Ver"}));

    // The service's timer is set up but not started, with a one-minute interval.
    EXPECT_FALSE(service.Timer1().isActive());
    EXPECT_EQ(service.Timer1().interval(), 60000);
}

// The window's first show brings the roster up; a click on a picture brings its turnstile
// up again. With a connection type that connects nothing, turnstile 3 (in use) fails at
// its default address.
TEST(MainWindowRoster, FirstShowAndAClickBringTheTurnstileUp) {
    // Settings are reset and the two values stored before TFDM and the window are built.
    ProgramCode = QStringLiteral("TURNIKE");
    Settings() = TurnstileSettings();
    EmbeddedFacility facility;
    facility.storeSetting(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
                          QStringLiteral("5"));
    facility.storeSetting(QStringLiteral("3. Turnike Aktif"), QStringLiteral("1"));
    TFDM dm;
    TurnstileService service{dm.mail()};
    TFMain window{service};
    bool signedIn = false;
    // The sign-in callback only records that it ran and returns true.
    window.setSignIn([&signedIn] { return signedIn = true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&signedIn] { return signedIn; }))
        << "the start-up runs once the event loop does";
    const QImage failed = DrawTurnstilePicture(TurnstileState::NotConnected, 48, true).toImage();
    const QImage notInUse = DrawTurnstilePicture(TurnstileState::NotInUse, 48, true).toImage();
    // Turnstile 3 shows the failed picture, and 5, never made active, shows the not-in-use one.
    EXPECT_EQ(window.picture(3)->pixmap().toImage(), failed);
    EXPECT_EQ(window.picture(5)->pixmap().toImage(), notInUse);

    // Log lines are newest first, so the lines added by the clicks are the first (size − before)
    // ones, and section() drops everything up to the first ": ".
    const qsizetype before = service.log().lines().size();
    QTest::mouseClick(window.picture(3), Qt::LeftButton);
    QTest::mouseClick(window.picture(5), Qt::LeftButton);
    QStringList added = service.log().lines().mid(0, service.log().lines().size() - before);
    for (QString& line : added)
        line = line.section(QStringLiteral(": "), 1);
    // Only turnstile 3 reacts: it logs that it is connecting and then that it failed again.
    EXPECT_EQ(added, QStringList({"3. Turnike <192.168.1.203> Bağlantı kurulamadı.",
                                  "3. Turnike <192.168.1.203> Bağlantı kuruluyor, lütfen "
                                  "bekleyiniz."}))
        << "newest first; turnstile 5 is not in use";
    EXPECT_EQ(window.picture(3)->pixmap().toImage(), failed);
}

TEST_F(MainWindowTest, LogaYazShowsNewestFirstInTheMemo) {
    // The later entry goes on top of the memo.
    window.LogaYaz(QStringLiteral("birinci"));
    window.LogaYaz(QStringLiteral("ikinci"));
    const QStringList shown = window.findChild<QPlainTextEdit*>(QStringLiteral("mmLog"))
                                  ->toPlainText()
                                  .split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": ikinci")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(": birinci")));
}

TEST_F(MainWindowTest, PicturesComeFromTheProgramFolderOrABuiltInStandIn) {
    const QImage standIn = DrawTurnstilePicture(TurnstileState::Connected, 48, true).toImage();
    service.links().setTurnstileState(2, TurnstileState::Connected);
    EXPECT_EQ(window.picture(2)->pixmap().toImage(), standIn) << "no file: the stand-in";

    const QImage shipped = DrawTurnstilePicture(TurnstileState::Connected, 48, false).toImage();
    // Saving 1.png, the Connected state's file name, into the home folder and setting the state
    // again makes the window load the file. The loaded image is converted to the drawn one's
    // format before comparing.
    ASSERT_TRUE(shipped.save(home.path(QStringLiteral("1.png"))));
    service.links().setTurnstileState(2, TurnstileState::Connected);
    EXPECT_EQ(window.picture(2)->pixmap().toImage().convertToFormat(shipped.format()), shipped);
    EXPECT_NE(shipped, standIn);
}

TEST(TurnstilePictures, TheFourStatesLookDifferent) {
    const TurnstileState states[] = {TurnstileState::NotInUse, TurnstileState::Connecting,
                                     TurnstileState::Connected, TurnstileState::NotConnected};
    QStringList files;
    // Every ordered pair of distinct states must draw differently, and the file names are gathered
    // in state order.
    for (const TurnstileState a : states) {
        files << TurnstilePictureFile(a);
        for (const TurnstileState b : states) {
            if (a != b) {
                EXPECT_NE(DrawTurnstilePicture(a, 48, false).toImage(),
                          DrawTurnstilePicture(b, 48, false).toImage());
            }
        }
    }
    EXPECT_EQ(files, QStringList({"turuncu.png", "sari.png", "1.png", "0.png"}));
}

} // namespace
