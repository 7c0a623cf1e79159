/*
 * Reads the run-wide settings of section TurnstileSection through ReadParam and turns the text
 * values that are used as numbers into ints or doubles with fallbacks and limits.
 * ReadConnectionSettings fills ConnectionType, and ReadConnectionTypeSettings, PollingIntervalMs
 * and PollingTimerEnabled all branch on it, so it must be read first. Several reads here keep no
 * result and are made for ReadParam's effect alone. The *Of functions each define what a
 * non-number or an out-of-range number becomes for one key.
 */
#include "decision/TurnstileSettings.h"

#include "data/ParamStore.h"

#include <QLocale>
#include <algorithm>

namespace {

// Shortcut so each read below names only its key and its default within TurnstileSection.
QString read(const QString& key, const QString& defaultValue) {
    return ReadParam(TurnstileSection, key, defaultValue);
}

// Builds a per-turnstile key: numbered(2, ". Kart Turu") gives "2. Kart Turu".
QString numbered(int turnstile, const QString& key) {
    return QString::number(turnstile) + key;
}

void readControllerProductCodes() {
    // Key and default pairs for the controller's product codes; the three child keys share one
    // default.
    const QList<QPair<QString, QString>> productCodes = {
        {QStringLiteral("Ücretsiz Turnike Urun Kodu"), QStringLiteral("7001")},
        {QStringLiteral("Çocuk Turnike Urun Kodu"), QStringLiteral("7002")},
        {QStringLiteral("Haftaiçi Turnike Urun Kodu"), QStringLiteral("7003")},
        {QStringLiteral("Haftasonu Turnike Urun Kodu"), QStringLiteral("7004")},
        {QStringLiteral("Çocuk Haftaiçi Turnike Urun Kodu"), QStringLiteral("7002")},
        {QStringLiteral("Çocuk Haftasonu Turnike Urun Kodu"), QStringLiteral("7002")},
    };
    // Values are discarded; only the reads themselves matter here.
    for (const auto& [key, defaultValue] : productCodes)
        read(key, defaultValue);
    // Card-type slots 1 to 5: a slot whose ". Eklenecek Kart Turu" is empty is skipped; otherwise
    // its ". Kart Turu" text names a further key, so a card type X gives the key "X Turnike Urun
    // Kodu" with default "7005".
    for (int i = 1; i <= 5; ++i) {
        if (read(numbered(i, QStringLiteral(". Eklenecek Kart Turu")), QString()).isEmpty())
            continue;
        const QString cardType = read(numbered(i, QStringLiteral(". Kart Turu")), QString());
        read(cardType + QStringLiteral(" Turnike Urun Kodu"), QStringLiteral("7005"));
    }
}

// Default for "Tarama Suresi sn": controller and socket values are seconds, all others, the reader
// and UDP included, milliseconds, as PollingIntervalMs reads them.
QString scanPeriodDefault(const QString& type) {
    if (type == ConnectionTypes::Controller)
        return QStringLiteral("1");
    if (type == ConnectionTypes::Socket)
        return QStringLiteral("60");
    return QStringLiteral("800");
}

// Types whose link can drop and be connected again; UDP is not among them.
bool linksCanDrop(const QString& type) {
    return type == ConnectionTypes::Reader || type == ConnectionTypes::Socket ||
           type == ConnectionTypes::Controller;
}

// Types that get a polling timer: the three linked types plus UDP, which PollingTimerEnabled
// leaves off.
bool setsUpTimer(const QString& type) {
    return type == ConnectionTypes::Reader || type == ConnectionTypes::Socket ||
           type == ConnectionTypes::Controller || type == ConnectionTypes::Udp;
}

} // namespace

// Only a non-number falls back; a number out of range, such as "0" or "70000", gives nothing, and
// so does a fallback out of range.
std::optional<quint16> LinkPort(const QString& text, int fallback) {
    bool isNumber = false;
    // Text beyond the int range also counts as no number here.
    const int port = text.toInt(&isNumber);
    const int chosen = isNumber ? port : fallback;
    if (chosen < 1 || chosen > HighestPort)
        return std::nullopt;
    return quint16(chosen);
}

// For example "abc" gives 30, "-5" gives 0 and "99999" gives 3600.
int ReconnectDelaySecondsOf(const QString& text) {
    bool isNumber = false;
    // Parsed as 64-bit so a large value is clamped instead of being treated as no number.
    const qlonglong seconds = text.toLongLong(&isNumber);
    if (!isNumber)
        return DefaultReconnectDelaySeconds;
    return int(std::clamp<qlonglong>(seconds, 0, MaxReconnectDelaySeconds));
}

// Unlike the reconnect delay, no number gives 0 (off): "x" gives 0, "7200" gives 3600.
int RepeatedReadSecondsOf(const QString& text) {
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    return isNumber ? int(std::clamp<qlonglong>(seconds, 0, MaxRepeatedReadSeconds)) : 0;
}

// Out-of-range values are replaced, not clamped: "0" and "301" both give 5, "300" stays 300.
int DecisionTimeoutSecondsOf(const QString& text) {
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    return isNumber && seconds >= 1 && seconds <= MaxDecisionTimeoutSeconds
               ? int(seconds)
               : DefaultDecisionTimeoutSeconds;
}

// No range check: zero or a negative number passes through unchanged.
int DoorSignalTimeOf(const QString& text) {
    bool isNumber = false;
    const int time = text.toInt(&isNumber);
    return isNumber ? time : DefaultDoorSignalTime;
}

double CardDepositFeeOf(const QString& text) {
    bool isNumber = false;
    // Parsed with the default QLocale, so decimal and group separators are that locale's: "12,5"
    // is 12.5 only under a locale with a decimal comma.
    const double fee = QLocale().toDouble(text, &isNumber);
    return isNumber ? fee : 0;
}

// Function-local static: one instance for the whole run, built on first use.
TurnstileSettings& Settings() {
    static TurnstileSettings settings;
    return settings;
}

void ReadConnectionSettings(TurnstileSettings& s) {
    // A missing type key is created as the socket type, so later steps then take the socket
    // branches.
    s.ConnectionType = read(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"),
                            ConnectionTypes::Socket);
    s.AdminMailAddress = read(QStringLiteral("Sistem Yoneticisi Mail Adresi"), QString());
    s.TurnstileRoomNo = read(QStringLiteral("Turnike Oda No"), QStringLiteral("TURNIKE"));
}

void ReadRunSettings(TurnstileSettings& s) {
    s.TurnstileDepartmentCode =
        read(QStringLiteral("Turnike Departman Kodu"), QStringLiteral("07"));
    s.TurnstileRevenueGroup = read(QStringLiteral("Turnike Gelir Grubu"), QStringLiteral("12"));
    s.ReaderSignalTime = read(QStringLiteral("Turnike Sinyal Suresi"), QStringLiteral("40"));
    s.StudentCardPrefix = read(QStringLiteral("Ogrenci Kart Baslangic No"), QStringLiteral("99"));
    s.OtherStaffCardPrefix =
        read(QStringLiteral("Diger Personel Kart Baslangic No"), QStringLiteral("98"));
    s.StaffCardPrefix = read(QStringLiteral("Personel Kart Baslangic No"), QStringLiteral("97"));
    s.StudentCardPosCode = read(QStringLiteral("Ogrenci Kart POS Urun Kodu"), QStringLiteral("xx"));
    s.NormalCardPosCode = read(QStringLiteral("Normal Kart POS Urun Kodu"), QStringLiteral("xxx"));
    s.StaffCardPosCode = read(QStringLiteral("Personel Kart POS Urun Kodu"), QStringLiteral("xxx"));
    s.OtherStaffCardPosCode =
        read(QStringLiteral("Diger Personel Kart POS Urun Kodu"), QStringLiteral("xxx"));
    s.GuestCardPosCode = read(QStringLiteral("Konaklayan Kart POS Urun Kodu"), QString());
    s.SpaCheckActive =
        read(QStringLiteral("SPA Gecis Kontrol Aktif"), QStringLiteral("0")) == QLatin1String("1");
    s.SpaDatabaseName = read(QStringLiteral("SPA Database Adi"), QStringLiteral("SPA"));
    // The per-turnstile product codes and "Tekrar Giris Suresi dk" are read with their values
    // discarded.
    for (int i = 1; i <= 5; ++i)
        read(numbered(i, QStringLiteral(". Turnike Urun Kodu")), QString());
    read(QStringLiteral("Tekrar Giris Suresi dk"), QStringLiteral("10"));
    s.CardDepositFee =
        CardDepositFeeOf(read(QStringLiteral("Kart Depoziti Ucreti"), QStringLiteral("0")));
}

void ReadConnectionTypeSettings(TurnstileSettings& s,
                                const std::function<void()>& loadControllerLibrary) {
    const QString& type = s.ConnectionType;
    if (type == ConnectionTypes::Controller) {
        readControllerProductCodes();
        s.DoorSignalTime = DoorSignalTimeOf(
            read(QStringLiteral("Kapi Sinyal Suresi"), QString::number(DefaultDoorSignalTime)));
        read(QStringLiteral("Debug Mod Aktif"), QStringLiteral("0"));
        read(QStringLiteral("Gelen Gecsin Aktif"), QStringLiteral("0"));
        // The controller library is loaded only for the controller type, after its keys are read.
        loadControllerLibrary();
    }
    // For types without a timer ScanPeriod keeps whatever text it held.
    if (setsUpTimer(type))
        s.ScanPeriod = read(QStringLiteral("Tarama Suresi sn"), scanPeriodDefault(type));
    // The repeated-read window and the decision timeout are read for every type, unknown ones
    // included.
    s.RepeatedReadSeconds = RepeatedReadSecondsOf(
        read(QStringLiteral("Ayni Kart Okuma Araligi sn"), QStringLiteral("0")));
    s.DecisionTimeoutSeconds = DecisionTimeoutSecondsOf(read(
        QStringLiteral("Karar Zaman Asimi sn"), QString::number(DefaultDecisionTimeoutSeconds)));
    if (linksCanDrop(type))
        s.ReconnectDelaySeconds =
            ReconnectDelaySecondsOf(read(QStringLiteral("Otomatik Yeniden Baglanma sn"),
                                         QString::number(DefaultReconnectDelaySeconds)));
}

// Examples: socket "60" gives 60000 ms; reader "800" gives 800; reader "5" is raised to 10;
// controller "0" falls back to "1" and gives 1000.
std::optional<int> PollingIntervalMs(const TurnstileSettings& s) {
    const QString& type = s.ConnectionType;
    if (!setsUpTimer(type))
        return std::nullopt;
    bool isNumber = false;
    const qlonglong value = s.ScanPeriod.toLongLong(&isNumber);
    const qlonglong period = isNumber && value > 0 ? value : scanPeriodDefault(type).toLongLong();
    const bool inSeconds = type == ConnectionTypes::Socket || type == ConnectionTypes::Controller;
    // Seconds are capped before multiplying so the product stays in range; the clamp then ends at
    // one hour: "100000" seconds gives 3600000.
    const qlonglong interval =
        inSeconds ? std::min<qlonglong>(period, MaxPollingIntervalMs) * 1000 : period;
    return int(std::clamp<qlonglong>(interval, MinPollingIntervalMs, MaxPollingIntervalMs));
}

bool PollingTimerEnabled(const TurnstileSettings& s) {
    // UDP gets an interval from PollingIntervalMs but no running timer.
    return setsUpTimer(s.ConnectionType) && s.ConnectionType != ConnectionTypes::Udp;
}
