/*
 * Runs TurnstileService::StartUp in-process against an EmbeddedFacility database and checks what
 * it leaves behind. The checks cover which CONFIG keys of section Turnike it creates and with
 * which defaults, the values it loads into the process-wide Settings(), the interval and state of
 * Timer1, the operator log and the per-turnstile links. Most cases follow the same order: empty
 * CONFIG, clear the parameter cache, store the keys under test, then start a new service. Without
 * the cache clear, a start could use values cached by an earlier one. facility.statements records
 * the SQL sent, which lets a test count inserts.
 */
#include "EmbeddedFacility.h"
#include "app/TFDM.h"
#include "app/TurnstileService.h"
#include "data/Globals.h"
#include "decision/TurnstileSettings.h"

#include <gtest/gtest.h>

namespace {

class StartUpSettingsTest : public ::testing::Test {
protected:
    // ProgramCode and Settings() are shared by the whole test process, so each test resets them.
    // TURNIKE matches the PROGNAME the queries filter on.
    StartUpSettingsTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        Settings() = TurnstileSettings();
    }

    void store(const QString& key, const QString& value) { facility.storeSetting(key, value); }
    // Ordered by CONFIGID, so the list shows the order in which the keys were created.
    QStringList storedKeys() {
        const db::Result rows =
            facility.query(QStringLiteral("SELECT KEYNAME FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                                          "SECTIONSTR='Turnike' ORDER BY CONFIGID"));
        QStringList keys;
        for (int i = 0; i < rows.rowCount(); ++i)
            keys << rows.value(i, 0).toString();
        return keys;
    }
    // The key is placed inside N'' as it is, so only keys without quotes can be looked up.
    QString storedValue(const QString& key) {
        return facility
            .query(QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE SECTIONSTR='Turnike' AND "
                                  "KEYNAME=N'%1'")
                       .arg(key))
            .value(0, 0)
            .toString();
    }
    //! A start on an empty parameter table with connection type `type` and, unless `stored`
    //! is null, `key` stored as `stored`.
    void startWith(const char* type, const QString& key, const char* stored) {
        // Clears the table, the cache and the loaded settings, so the result depends only on the
        // values stored here, with the type stored first. A separate service is started, so the
        // fixture's own service keeps its state.
        facility.query(QStringLiteral("DELETE FROM CONFIG"));
        ParamCacheClear();
        Settings() = TurnstileSettings();
        store(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
              QString::fromLatin1(type));
        if (stored)
            store(key, QString::fromLatin1(stored));
        TurnstileService run{dm.mail()};
        run.StartUp();
    }
    // Counts recorded statements that begin with exactly INSERT INTO CONFIG, in that case and
    // spacing.
    int inserts() const {
        int count = 0;
        for (const QString& sql : facility.statements)
            count += sql.startsWith(QLatin1String("INSERT INTO CONFIG")) ? 1 : 0;
        return count;
    }

    EmbeddedFacility facility;
    TFDM dm;
    // Declared after dm because its initialiser calls dm.mail().
    TurnstileService service{dm.mail()};
};

// The 23 keys every start creates first, in creation order. With the four timing keys of type 2
// and the 15 roster keys they make the 42 keys of a default start.
const QStringList CommonKeys = {
    "Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)",
    "Sistem Yoneticisi Mail Adresi",
    "Turnike Oda No",
    "Turnike Departman Kodu",
    "Turnike Gelir Grubu",
    "Turnike Sinyal Suresi",
    "Ogrenci Kart Baslangic No",
    "Diger Personel Kart Baslangic No",
    "Personel Kart Baslangic No",
    "Ogrenci Kart POS Urun Kodu",
    "Normal Kart POS Urun Kodu",
    "Personel Kart POS Urun Kodu",
    "Diger Personel Kart POS Urun Kodu",
    "Konaklayan Kart POS Urun Kodu",
    "SPA Gecis Kontrol Aktif",
    "SPA Database Adi",
    "1. Turnike Urun Kodu",
    "2. Turnike Urun Kodu",
    "3. Turnike Urun Kodu",
    "4. Turnike Urun Kodu",
    "5. Turnike Urun Kodu",
    "Tekrar Giris Suresi dk",
    "Kart Depoziti Ucreti",
};

// The roster reads each turnstile's address, port and whether it is in use.
QStringList rosterKeys() {
    // Five turnstiles with three keys each, in the order address, port, in use: 1. Turnike Ip
    // Adresi, 1. Turnike Port Numarasi, 1. Turnike Aktif, then 2., giving 15 keys.
    QStringList keys;
    for (int i = 1; i <= 5; ++i)
        for (const char* key :
             {". Turnike Ip Adresi", ". Turnike Port Numarasi", ". Turnike Aktif"})
            keys << QString::number(i) + QString::fromUtf8(key);
    return keys;
}

TEST_F(StartUpSettingsTest, FirstStartCreatesEveryKeyWithItsDefaultAndASecondStartInsertsNothing) {
    // No type is stored, so the start takes the default 2, which adds the four timing keys before
    // the roster.
    service.StartUp();
    EXPECT_EQ(storedKeys(),
              CommonKeys +
                  QStringList({"Tarama Suresi sn", "Ayni Kart Okuma Araligi sn",
                               "Karar Zaman Asimi sn", "Otomatik Yeniden Baglanma sn"}) +
                  rosterKeys());
    EXPECT_EQ(storedValue(QStringLiteral("3. Turnike Ip Adresi")), QStringLiteral("192.168.1.203"));
    EXPECT_EQ(storedValue(QStringLiteral("3. Turnike Port Numarasi")), QStringLiteral("4370"));
    EXPECT_EQ(storedValue(QStringLiteral("3. Turnike Aktif")), QStringLiteral("0"));
    EXPECT_EQ(storedValue(QStringLiteral("Ayni Kart Okuma Araligi sn")), QStringLiteral("0"));
    EXPECT_EQ(storedValue(QStringLiteral("Karar Zaman Asimi sn")), QStringLiteral("5"));
    EXPECT_EQ(storedValue(QStringLiteral("Otomatik Yeniden Baglanma sn")), QStringLiteral("30"));
    EXPECT_EQ(storedValue(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)")),
              QStringLiteral("2"));
    EXPECT_EQ(storedValue(QStringLiteral("Tarama Suresi sn")), QStringLiteral("60"));
    EXPECT_EQ(storedValue(QStringLiteral("Turnike Oda No")), QStringLiteral("TURNIKE"));
    // The default scan of 60 becomes a 60000 ms interval for type 2.
    EXPECT_EQ(service.Timer1().interval(), 60000);
    EXPECT_TRUE(service.Timer1().isActive());

    // A new run: the cache is empty, every key exists, nothing is inserted.
    ParamCacheClear();
    facility.statements.clear();
    // A fresh service with an empty cache must still read from the database, so statements are
    // sent, but none of them inserts.
    TurnstileService again{dm.mail()};
    again.StartUp();
    EXPECT_EQ(inserts(), 0);
    EXPECT_FALSE(facility.statements.isEmpty());
}

TEST_F(StartUpSettingsTest, TypeThreeCreatesItsOwnKeysAndLoadsTheLibrary) {
    // Type 3 with card-type keys stored for turnstile 2 only. The VIP in 2. Kart Turu leads to the
    // key VIP Turnike Urun Kodu with default 7005, while turnstile 1 gets only its Eklenecek key.
    store(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"), "3");
    store(QStringLiteral("2. Eklenecek Kart Turu"), "Misafir");
    store(QStringLiteral("2. Kart Turu"), "VIP");
    service.StartUp();
    const QStringList keys = storedKeys();
    for (const char* key :
         {"Ücretsiz Turnike Urun Kodu", "Çocuk Turnike Urun Kodu", "Haftaiçi Turnike Urun Kodu",
          "Haftasonu Turnike Urun Kodu", "Çocuk Haftaiçi Turnike Urun Kodu",
          "Çocuk Haftasonu Turnike Urun Kodu", "1. Eklenecek Kart Turu", "VIP Turnike Urun Kodu",
          "Kapi Sinyal Suresi", "Debug Mod Aktif", "Gelen Gecsin Aktif"})
        EXPECT_TRUE(keys.contains(QString::fromUtf8(key))) << key;
    EXPECT_FALSE(keys.contains(QStringLiteral("1. Kart Turu"))) << "no card type to add";
    EXPECT_EQ(storedValue(QStringLiteral("VIP Turnike Urun Kodu")), QStringLiteral("7005"));
    // 2 is the door signal time a type 3 start loads by default; the other types leave it at 0.
    EXPECT_EQ(Settings().DoorSignalTime, 2);

    // No pull library beside the program: said once, and the timer still runs each second.
    int notFound = 0;
    // Counts how often the missing-library message was shown; exactly one shows the timer does not
    // repeat it.
    for (const auto& shown : facility.ui.shown())
        notFound += shown.text == QStringLiteral("<plcommpro.dll> Bulunamadı.") ? 1 : 0;
    EXPECT_EQ(notFound, 1);
    EXPECT_FALSE(service.links().pullLibrary().loaded());
    EXPECT_TRUE(service.Timer1().isActive());
    // Type 3 runs the timer every 1000 ms even without the library.
    EXPECT_EQ(service.Timer1().interval(), 1000);
}

TEST_F(StartUpSettingsTest, OtherTypesDoNotCreateTheControllerKeys) {
    // A start with no stored type, so type 2.
    service.StartUp();
    const QStringList keys = storedKeys();
    for (const char* key : {"Kapi Sinyal Suresi", "Debug Mod Aktif", "1. Eklenecek Kart Turu"})
        EXPECT_FALSE(keys.contains(QString::fromUtf8(key))) << key;
    EXPECT_EQ(Settings().DoorSignalTime, 0);
}

TEST_F(StartUpSettingsTest, TimerByConnectionType) {
    // A null scan leaves Tarama Suresi sn unstored.
    struct Case {
        const char* type;
        const char* scan; // stored "Tarama Suresi sn", or null for the default
        int interval;
        bool active;
    } cases[] = {
        {"1", nullptr, 800, true},
        {"1", "60", 60, true},
        {"2", nullptr, 60000, true},
        {"2", "abc", 60000, true},
        {"4", nullptr, 800, false},
        {"4", "250", 250, false},
        // No spinning timer and no overflow: zero and negative periods take the type's
        // default, the interval stays within 10 ms and one hour.
        {"2", "0", 60000, true},
        {"2", "-5", 60000, true},
        {"1", "0", 800, true},
        {"1", "3", 10, true},
        {"2", "3000000", 3600000, true},
        {"3", "99999999999", 3600000, true},
        {"1", "86400000", 3600000, true},
        {"5", nullptr, 60000, false},
    };
    // Type 1 takes the scan as milliseconds, so 60 gives 60 and 3 is raised to the 10 ms floor.
    // Type 2 takes seconds, so 3000000 becomes 3000000000 ms and is cut to 3600000. Texts like
    // abc, 0 and negatives take the type's default. Types 4 and 5 set an interval but leave the
    // timer stopped.
    for (const Case& c : cases) {
        facility.query(QStringLiteral("DELETE FROM CONFIG"));
        ParamCacheClear();
        store(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
              QString::fromLatin1(c.type));
        if (c.scan)
            store(QStringLiteral("Tarama Suresi sn"), QString::fromLatin1(c.scan));
        TurnstileService run{dm.mail()};
        run.StartUp();
        EXPECT_EQ(run.Timer1().interval(), c.interval) << c.type << " " << (c.scan ? c.scan : "-");
        EXPECT_EQ(run.Timer1().isActive(), c.active) << c.type;
    }
    // This holds only because type 5 is the last case: its start began from an empty CONFIG and
    // stored no scan key.
    EXPECT_FALSE(storedKeys().contains(QStringLiteral("Tarama Suresi sn")))
        << "type 5 sets up no timer and reads no scan period";
}

TEST_F(StartUpSettingsTest, ReconnectDelayIsReadForTheLinksThatCanDrop) {
    struct Case {
        const char* type;
        const char* stored; // null: not stored before the start
        int seconds;
        bool created;
    } cases[] = {
        {"2", nullptr, 30, true}, {"2", "0", 0, true},        {"1", "-4", 0, true},
        {"3", "abc", 30, true},   {"2", "99999", 3600, true}, {"4", nullptr, 0, false},
        {"5", nullptr, 0, false},
    };
    // Types 1 to 3 read and create the key: the default is 30, negatives become 0, non-numbers 30,
    // and 99999 is cut to 3600. Types 4 and 5 neither create it nor load anything but 0.
    for (const Case& c : cases) {
        startWith(c.type, QStringLiteral("Otomatik Yeniden Baglanma sn"), c.stored);
        EXPECT_EQ(Settings().ReconnectDelaySeconds, c.seconds) << c.type;
        EXPECT_EQ(storedKeys().contains(QStringLiteral("Otomatik Yeniden Baglanma sn")), c.created)
            << c.type;
    }
}

TEST_F(StartUpSettingsTest, DecisionTimeoutIsAWholeNumberOfSecondsFromOneTo300) {
    struct Case {
        const char* type;
        const char* stored; // null: not stored before the start
        int seconds;
    } cases[] = {
        {"2", nullptr, 5}, {"1", "1", 1},  {"3", "300", 300}, {"4", "12", 12}, {"2", "0", 5},
        {"2", "301", 5},   {"2", "-3", 5}, {"2", "abc", 5},   {"2", "2.5", 5}, {"9", "7", 7},
    };
    // Only whole numbers from 1 to 300 are taken, so 0, 301, -3, abc and 2.5 fall back to 5. The
    // key is read for every type tried, including 9.
    for (const Case& c : cases) {
        startWith(c.type, QStringLiteral("Karar Zaman Asimi sn"), c.stored);
        EXPECT_EQ(Settings().DecisionTimeoutSeconds, c.seconds)
            << c.type << " " << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(StartUpSettingsTest, FlagsAndNumbersFollowTheirExactTexts) {
    struct Case {
        const char* spa;
        bool spaOn;
        const char* deposit;
        double fee;
    } cases[] = {
        {"1", true, "0", 0},
        {"1 ", false, "abc", 0},
        {"true", false, "12.5", 12.5},
    };
    // Makes C the default locale, so 12.5 is read with a point as the decimal separator whatever
    // the machine's locale.
    QLocale::setDefault(QLocale::c());
    for (const Case& c : cases) {
        facility.query(QStringLiteral("DELETE FROM CONFIG"));
        ParamCacheClear();
        store(QStringLiteral("SPA Gecis Kontrol Aktif"), QString::fromLatin1(c.spa));
        store(QStringLiteral("Kart Depoziti Ucreti"), QString::fromLatin1(c.deposit));
        TurnstileService run{dm.mail()};
        run.StartUp();
        // The SPA check is on only for the exact text 1; a trailing blank or true count as off. An
        // unreadable deposit becomes 0.
        EXPECT_EQ(Settings().SpaCheckActive, c.spaOn) << '"' << c.spa << '"';
        EXPECT_EQ(Settings().CardDepositFee, c.fee) << c.deposit;
    }
    facility.query(QStringLiteral("DELETE FROM CONFIG"));
    ParamCacheClear();
    // Under type 3, an unreadable door signal time falls back to the type's default of 2.
    store(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"), "3");
    store(QStringLiteral("Kapi Sinyal Suresi"), "abc");
    service.StartUp();
    EXPECT_EQ(Settings().DoorSignalTime, 2);
}

// Settings that cannot mean what their keys say are named in the operator log before any
// turnstile is connected; the service still does with them what it always did.
TEST_F(StartUpSettingsTest, ValuesThatCannotMeanWhatTheirKeySaysAreNamedBeforeTheRoster) {
    // Each stored value cannot mean what its key says: a negative delay, a port above 65535, and
    // an in-use flag that is neither 1 nor 0. Turnstile 1 is the only active one.
    store(QStringLiteral("Otomatik Yeniden Baglanma sn"), QStringLiteral("-5"));
    store(QStringLiteral("1. Turnike Ip Adresi"), QStringLiteral("127.0.0.1"));
    store(QStringLiteral("1. Turnike Port Numarasi"), QStringLiteral("99999"));
    store(QStringLiteral("1. Turnike Aktif"), QStringLiteral("1"));
    store(QStringLiteral("3. Turnike Aktif"), QStringLiteral("Evet"));
    service.StartUp();
    QStringList messages;
    // The log's lines come newest first, so prepending restores the order they were written.
    // section keeps what follows the first ": " in each line.
    for (const QString& line : service.log().lines())
        messages.prepend(line.section(QStringLiteral(": "), 1));
    EXPECT_EQ(messages,
              QStringList({"Ayar uyarısı: \"Otomatik Yeniden Baglanma sn\" = \"-5\": negatif bir "
                           "süre; yerine 0 sn kullanılıyor (kapalı).",
                           "Ayar uyarısı: \"1. Turnike Port Numarasi\" = \"99999\": 1-65535 "
                           "arasında bir port değil; bu turnikeye bağlanılmıyor.",
                           "Ayar uyarısı: \"3. Turnike Aktif\" = \"Evet\": \"1\" ya da \"0\" "
                           "değil; kapalı sayılıyor.",
                           "1. Turnike <127.0.0.1> Bağlantı kuruluyor, lütfen bekleyiniz.",
                           "1. Turnike <127.0.0.1> Bağlantı kurulamadı."}));
    EXPECT_EQ(Settings().ReconnectDelaySeconds, 0);
    // Evet counts as not in use.
    EXPECT_EQ(service.links().turnstileState(3), TurnstileState::NotInUse);
    // The warnings change nothing stored.
    EXPECT_EQ(storedValue(QStringLiteral("1. Turnike Port Numarasi")), QStringLiteral("99999"))
        << "nothing is changed";
}

TEST_F(StartUpSettingsTest, PerTurnstileStateStartsEmpty) {
    TurnstileLinks& links = service.links();
    // State left over from before the start: turnstile 3 is marked connected with handle 77.
    links.TurnstileConnected[3] = true;
    links.TurnstileHandle[3] = 77;
    service.StartUp();
    // StartUp must clear every index from 0 through TurnstileCount.
    for (int i = 0; i <= TurnstileService::TurnstileCount; ++i) {
        EXPECT_FALSE(links.TurnstileConnected[i]);
        EXPECT_EQ(links.TurnstileHandle[i], 0u);
    }
}

} // namespace
