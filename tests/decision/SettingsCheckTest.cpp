// The check of the stored "Turnike" settings: which values get a warning, and its exact text.
#include "decision/SettingsCheck.h"

#include <QLocale>
#include <QMap>
#include <gtest/gtest.h>

namespace {

using Stored = QMap<QString, QString>;

// Adapts a map into the key lookup that TurnstileSettingWarnings takes. A key missing from the map
// answers std::nullopt, so the check can tell an absent key from one stored as an empty string.
// The test below expects neither case to warn: "SPA Gecis Kontrol Aktif" is stored as "" there and
// gives no line.
QStringList warningsFor(const Stored& stored) {
    return TurnstileSettingWarnings([&stored](const QString& key) -> std::optional<QString> {
        // The contains() test is needed because QMap::value returns an empty QString for a missing
        // key, which would look the same as a key stored empty.
        if (!stored.contains(key))
            return std::nullopt;
        return stored.value(key);
    });
}

// The connection-type key. Its value decides which fallback a warning names. For example, an
// unreadable port falls back to 100 under type 2 and to 4370 under type 1. It also decides whether
// the signal-duration keys are checked at all.
const QString Type = QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)");

// Builds one expected line: the fixed prefix, then the key and the value each in double quotes, a
// colon and a space, then the case's own ending. For key "Tarama Suresi sn" and value "abc" this
// gives Ayar uyarısı: "Tarama Suresi sn" = "abc": followed by the rest.
QString warning(const QString& key, const QString& value, const QString& rest) {
    return QStringLiteral("Ayar uyarısı: \"") + key + QStringLiteral("\" = \"") + value +
           QStringLiteral("\": ") + rest;
}

class SettingsCheck : public ::testing::Test {
protected:
    // The default QLocale is pinned to US English for each test.
    SettingsCheck() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default goes back to the C locale after each test, so no test leaves a changed default
    // behind for the next one.
    ~SettingsCheck() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(SettingsCheck, SoundValuesAndMissingKeysGiveNoWarning) {
    // An empty map means no key is present, and that must give no warning at all.
    EXPECT_EQ(warningsFor({}), QStringList());
    // Values at the edge of their allowed ranges must pass. These include port 65535, a reconnect
    // time of 0, an interval of 3600 and a timeout of 300. Keys that type 2 does not use, or that
    // belong to an inactive turnstile, are not checked even when they are unreadable.
    const Stored sound = {
        {Type, "2"},
        {"Tarama Suresi sn", "60"},
        {"Otomatik Yeniden Baglanma sn", "0"},
        {"Ayni Kart Okuma Araligi sn", "3600"},
        {"Karar Zaman Asimi sn", "300"},
        {"Tekrar Giris Suresi dk", "10"},
        {"Kart Depoziti Ucreti", "12.5"},
        {"SPA Gecis Kontrol Aktif", ""},
        {"1. Turnike Aktif", "1"},
        {"1. Turnike Port Numarasi", "65535"},
        {"2. Turnike Aktif", "0"},
        {"2. Turnike Port Numarasi", "abc"}, // not in use
        {"Turnike Sinyal Suresi", "abc"},    // type 1 only
        {"Kapi Sinyal Suresi", "-1"},        // type 3 only
    };
    EXPECT_EQ(warningsFor(sound), QStringList());
}

TEST_F(SettingsCheck, EachValueThatCannotMeanWhatItsKeySaysGetsOneLine) {
    // Each row gives the connection type, one key, its stored value and the text expected after
    // the quoted key and value.
    const struct {
        const char* type;
        const char* key;
        const char* value;
        const char* rest;
    } cases[] = {
        {"9", "Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)", "9",
         "bilinen bir bağlantı türü değil (1, 2, 3, 4); hiçbir turnikeye bağlanılmıyor."},
        {"2", "1. Turnike Port Numarasi", "99999",
         "1-65535 arasında bir port değil; bu turnikeye bağlanılmıyor."},
        {"2", "1. Turnike Port Numarasi", "0",
         "1-65535 arasında bir port değil; bu turnikeye bağlanılmıyor."},
        {"2", "1. Turnike Port Numarasi", "abc", "bir sayı değil; yerine 100 kullanılıyor."},
        {"1", "1. Turnike Port Numarasi", "abc", "bir sayı değil; yerine 4370 kullanılıyor."},
        {"3", "1. Turnike Port Numarasi", "abc",
         "bir sayı değil; denetleyiciye olduğu gibi veriliyor."},
        {"4", "1. Turnike Port Numarasi", "70000",
         "1-65535 arasında bir port değil; bu turnikenin portu dinlenmiyor."},
        {"2", "Tarama Suresi sn", "abc", "bir sayı değil; yerine 60 sn kullanılıyor."},
        {"2", "Tarama Suresi sn", "-5", "sıfır ya da negatif bir süre; yerine 60 sn kullanılıyor."},
        {"3", "Tarama Suresi sn", "0", "sıfır ya da negatif bir süre; yerine 1 sn kullanılıyor."},
        {"2", "Tarama Suresi sn", "99999", "en çok 3600 sn; yerine 3600 sn kullanılıyor."},
        {"1", "Tarama Suresi sn", "5", "en az 10 ms; yerine 10 ms kullanılıyor."},
        {"2", "Otomatik Yeniden Baglanma sn", "-5",
         "negatif bir süre; yerine 0 sn kullanılıyor (kapalı)."},
        {"1", "Otomatik Yeniden Baglanma sn", "abc", "bir sayı değil; yerine 30 sn kullanılıyor."},
        {"3", "Otomatik Yeniden Baglanma sn", "7200",
         "en çok 3600 sn; yerine 3600 sn kullanılıyor."},
        {"4", "Ayni Kart Okuma Araligi sn", "-1",
         "negatif bir süre; yerine 0 sn kullanılıyor (kapalı)."},
        {"2", "Ayni Kart Okuma Araligi sn", "2 sn",
         "bir sayı değil; yerine 0 sn kullanılıyor (kapalı)."},
        {"2", "Karar Zaman Asimi sn", "0",
         "1-300 sn arasında bir süre değil; yerine 5 sn kullanılıyor."},
        {"4", "Karar Zaman Asimi sn", "beş", "bir sayı değil; yerine 5 sn kullanılıyor."},
        {"1", "Turnike Sinyal Suresi", "-40",
         "negatif bir süre; kabul edilen kartta turnike açılmıyor."},
        {"1", "Turnike Sinyal Suresi", "kırk",
         "bir sayı değil; kabul edilen kartta turnike açılmıyor."},
        {"3", "Kapi Sinyal Suresi", "abc", "bir sayı değil; yerine 2 kullanılıyor."},
        {"3", "Kapi Sinyal Suresi", "-2", "negatif bir süre; denetleyiciye olduğu gibi veriliyor."},
        {"2", "Tekrar Giris Suresi dk", "on",
         "bir tam sayı değil; veritabanındaki bakiye fonksiyonu ve geçiş prosedürü onu okuyamıyor, "
         "oda kartlarının kararı hata veriyor."},
        {"2", "Tekrar Giris Suresi dk", "-10", "negatif bir süre; tekrar girişe süre tanınmıyor."},
        {"2", "Kart Depoziti Ucreti", "10 TL", "bir sayı değil; yerine 0 kullanılıyor."},
        {"2", "SPA Gecis Kontrol Aktif", "Evet", "\"1\" ya da \"0\" değil; kapalı sayılıyor."},
        {"2", "3. Turnike Aktif", "1 ", "\"1\" ya da \"0\" değil; kapalı sayılıyor."},
        {"3", "Gelen Gecsin Aktif", "true", "\"1\" ya da \"0\" değil; kapalı sayılıyor."},
        {"3", "2. Turnike SPA Giris Cikis", "E", "\"1\" ya da \"0\" değil; kapalı sayılıyor."},
    };
    // Each case gets its own map holding only the type and the one key, so exactly one warning
    // line is expected.
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        Stored stored = {{Type, QString::fromUtf8(c.type)}, {key, QString::fromUtf8(c.value)}};
        // A port is only checked for an active turnstile, so the matching active flag is added.
        // key.left(1) takes the turnstile digit, so "1. Turnike Port Numarasi" gains "1. Turnike
        // Aktif" = "1". This works only for single-digit turnstile numbers.
        if (key.endsWith(QLatin1String("Port Numarasi")))
            stored.insert(key.left(1) + QStringLiteral(". Turnike Aktif"), QStringLiteral("1"));
        EXPECT_EQ(warningsFor(stored), QStringList({warning(key, QString::fromUtf8(c.value),
                                                            QString::fromUtf8(c.rest))}))
            << "type " << c.type << ", " << c.key << " = " << c.value;
    }
}

TEST_F(SettingsCheck, WarningsComeInTheOrderTheStartUpReadsTheKeys) {
    // QMap keeps its keys sorted: "1. Turnike Aktif", "5. ...", "Baglanti ...", "Otomatik ...",
    // "SPA ...". That order differs from the expected one below, so the order must come from the
    // check and not from the map.
    const Stored stored = {
        {Type, "2"},
        {"5. Turnike Aktif", "1"},
        {"5. Turnike Port Numarasi", "-1"},
        {"1. Turnike Aktif", "evet"},
        {"Otomatik Yeniden Baglanma sn", "-30"},
        {"SPA Gecis Kontrol Aktif", "2"},
    };
    // A port of -1 under type 2 gets the same out-of-range text as a port of 0.
    EXPECT_EQ(
        warningsFor(stored),
        QStringList(
            {warning("SPA Gecis Kontrol Aktif", "2", "\"1\" ya da \"0\" değil; kapalı sayılıyor."),
             warning("Otomatik Yeniden Baglanma sn", "-30",
                     "negatif bir süre; yerine 0 sn kullanılıyor (kapalı)."),
             warning("1. Turnike Aktif", "evet", "\"1\" ya da \"0\" değil; kapalı sayılıyor."),
             warning("5. Turnike Port Numarasi", "-1",
                     "1-65535 arasında bir port değil; bu turnikeye "
                     "bağlanılmıyor.")}));
}

} // namespace
