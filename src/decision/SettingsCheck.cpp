/*
 * Lists what is wrong with the stored turnstile settings without changing them. One
 * SettingsChecker per call reads values only through the StoredTurnstileSetting callback and
 * collects a line per problem in warnings_. run() fixes the order: connection type, run-wide keys,
 * type-specific keys, then turnstiles 1 to 5. CheckStoredTurnstileSettings() loads the section
 * once into a hash and lends a lookup that answers nothing for absent keys.
 */
#include "decision/SettingsCheck.h"

#include "data/ParamStore.h"
#include "decision/TurnstileSettings.h"

#include <QLocale>

namespace {

// When this key is not stored, run() takes the socket type.
const QString TypeKey = QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)");
const QString NotANumber = QStringLiteral("bir sayı değil");
const QString NegativeTime = QStringLiteral("negatif bir süre");

// For example, numbered(3, ". Turnike Aktif") gives "3. Turnike Aktif".
QString numbered(int turnstile, const char* key) {
    return QString::number(turnstile) + QString::fromUtf8(key);
}

// For example, usedInstead(5, " sn") gives "yerine 5 sn kullanılıyor".
QString usedInstead(qlonglong value, const QString& unit = QString()) {
    return QStringLiteral("yerine ") + QString::number(value) + unit +
           QStringLiteral(" kullanılıyor");
}

// Exact matches only: a padded or differently written value is unknown.
bool isKnownType(const QString& type) {
    return type == ConnectionTypes::Reader || type == ConnectionTypes::Socket ||
           type == ConnectionTypes::Controller || type == ConnectionTypes::Udp;
}

class SettingsChecker {
public:
    explicit SettingsChecker(const StoredTurnstileSetting& stored) : stored_(stored) {}

    QStringList run() {
        // An unknown type still lets the run-wide checks run, but turns off every port check and
        // every type-specific check, since those test for exact types.
        const QString type = stored_(TypeKey).value_or(ConnectionTypes::Socket);
        if (!isKnownType(type))
            warn(TypeKey, QStringLiteral("bilinen bir bağlantı türü değil (1, 2, 3, 4)"),
                 QStringLiteral("hiçbir turnikeye bağlanılmıyor"));
        checkReaderSignalTime(type);
        checkFlag(QStringLiteral("SPA Gecis Kontrol Aktif"));
        checkReEntryMinutes();
        checkDepositFee();
        checkTypeKeys(type);
        for (int i = 1; i <= 5; ++i)
            checkTurnstile(i, type);
        return warnings_;
    }

private:
    // Reads the value again for the line, so an absent key shows as an empty value.
    void warn(const QString& key, const QString& problem, const QString& instead) {
        warnings_ << QStringLiteral("Ayar uyarısı: \"%1\" = \"%2\": %3; %4.")
                         .arg(key, stored_(key).value_or(QString()), problem, instead);
    }

    // An absent key, empty text, "0" and "1" are accepted; anything else, such as "yes" or "true",
    // is warned about.
    void checkFlag(const QString& key) {
        const std::optional<QString> value = stored_(key);
        if (value && !value->isEmpty() && *value != QLatin1String("0") &&
            *value != QLatin1String("1"))
            warn(key, QStringLiteral("\"1\" ya da \"0\" değil"),
                 QStringLiteral("kapalı sayılıyor"));
    }

    // Each unlock of a reader turns the text into a number; one that is no number or negative
    // keeps the turnstile shut after the card was accepted.
    void checkReaderSignalTime(const QString& type) {
        const QString key = QStringLiteral("Turnike Sinyal Suresi");
        const std::optional<QString> value = stored_(key);
        // Checked only under the reader type, and only when the key is stored.
        if (type != ConnectionTypes::Reader || !value)
            return;
        bool isNumber = false;
        const int time = value->toInt(&isNumber);
        if (!isNumber || time < 0)
            warn(key, isNumber ? NegativeTime : NotANumber,
                 QStringLiteral("kabul edilen kartta turnike açılmıyor"));
    }

    // The balance function and the pass procedure read it from the table themselves.
    void checkReEntryMinutes() {
        const QString key = QStringLiteral("Tekrar Giris Suresi dk");
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        bool isNumber = false;
        // Surrounding spaces are trimmed here, so " 10 " is accepted.
        const int minutes = value->trimmed().toInt(&isNumber);
        if (!isNumber)
            warn(key, QStringLiteral("bir tam sayı değil"),
                 QStringLiteral("veritabanındaki bakiye fonksiyonu ve geçiş prosedürü onu "
                                "okuyamıyor, oda kartlarının kararı hata veriyor"));
        else if (minutes < 0)
            warn(key, NegativeTime, QStringLiteral("tekrar girişe süre tanınmıyor"));
    }

    // A number in the program's number format.
    void checkDepositFee() {
        const QString key = QStringLiteral("Kart Depoziti Ucreti");
        const std::optional<QString> value = stored_(key);
        bool isNumber = false;
        if (!value)
            return;
        // Parsed in the default locale, so whether "12,5" or "12.5" is a number depends on that
        // locale.
        QLocale().toDouble(*value, &isNumber);
        if (!isNumber)
            warn(key, NotANumber, usedInstead(qlonglong(CardDepositFeeOf(*value))));
    }

    void checkTypeKeys(const QString& type) {
        if (type == ConnectionTypes::Controller) {
            checkDoorSignalTime();
            checkFlag(QStringLiteral("Debug Mod Aktif"));
            checkFlag(QStringLiteral("Gelen Gecsin Aktif"));
        }
        // Only the connection type is filled in, so whether polling applies is judged from the
        // type together with the other fields' defaults.
        TurnstileSettings settings;
        settings.ConnectionType = type;
        if (PollingTimerEnabled(settings))
            checkScanPeriod(type);
        checkRepeatedRead();
        checkDecisionTimeout();
        // The UDP type has no reconnect delay to check.
        if (type == ConnectionTypes::Reader || type == ConnectionTypes::Socket ||
            type == ConnectionTypes::Controller)
            checkReconnectDelay();
    }

    void checkDoorSignalTime() {
        const QString key = QStringLiteral("Kapi Sinyal Suresi");
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        bool isNumber = false;
        const int time = value->toInt(&isNumber);
        // A non-number shows what DoorSignalTimeOf makes of it; a negative number is passed on
        // unchanged, so it only gets a note.
        if (!isNumber)
            warn(key, NotANumber, usedInstead(DoorSignalTimeOf(*value)));
        else if (time < 0)
            warn(key, NegativeTime, QStringLiteral("denetleyiciye olduğu gibi veriliyor"));
    }

    // The polling timer's interval as the service sets it, against what the value says.
    void checkScanPeriod(const QString& type) {
        const QString key = QStringLiteral("Tarama Suresi sn");
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        TurnstileSettings settings;
        settings.ConnectionType = type;
        settings.ScanPeriod = *value;
        // The interval the service would use for this text, or 0 when PollingIntervalMs gives
        // none. Readers count in milliseconds and other types in whole seconds, so 1500 ms shows
        // as 1 sn.
        const int usedMs = PollingIntervalMs(settings).value_or(0);
        const bool inSeconds = type != ConnectionTypes::Reader;
        const QString unit = inSeconds ? QStringLiteral(" sn") : QStringLiteral(" ms");
        const qlonglong used = inSeconds ? usedMs / 1000 : usedMs;
        bool isNumber = false;
        const qlonglong period = value->toLongLong(&isNumber);
        if (!isNumber)
            warn(key, NotANumber, usedInstead(used, unit));
        else if (period <= 0)
            warn(key, QStringLiteral("sıfır ya da negatif bir süre"), usedInstead(used, unit));
        else if (period > used)
            warn(key, QStringLiteral("en çok ") + QString::number(used) + unit,
                 usedInstead(used, unit));
        else if (period < used)
            warn(key, QStringLiteral("en az ") + QString::number(used) + unit,
                 usedInstead(used, unit));
    }

    void checkRepeatedRead() {
        checkSeconds(QStringLiteral("Ayni Kart Okuma Araligi sn"), MaxRepeatedReadSeconds,
                     &RepeatedReadSecondsOf);
    }

    // A card waits for the database at least a second, so 0 is no "off" here.
    void checkDecisionTimeout() {
        const QString key = QStringLiteral("Karar Zaman Asimi sn");
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        bool isNumber = false;
        const qlonglong seconds = value->toLongLong(&isNumber);
        // The range is 1 to MaxDecisionTimeoutSeconds; 0, negative, too large or non-numeric
        // values all get the same replacement line.
        if (isNumber && seconds >= 1 && seconds <= MaxDecisionTimeoutSeconds)
            return;
        const QString problem = isNumber ? QStringLiteral("1-") +
                                               QString::number(MaxDecisionTimeoutSeconds) +
                                               QStringLiteral(" sn arasında bir süre değil")
                                         : NotANumber;
        warn(key, problem, usedInstead(DecisionTimeoutSecondsOf(*value), QStringLiteral(" sn")));
    }

    void checkReconnectDelay() {
        checkSeconds(QStringLiteral("Otomatik Yeniden Baglanma sn"), MaxReconnectDelaySeconds,
                     &ReconnectDelaySecondsOf);
    }

    // A period of whole seconds from 0 (off) to `most`, as `used` turns the text into one.
    void checkSeconds(const QString& key, int most, int (*used)(const QString&)) {
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        bool isNumber = false;
        const qlonglong seconds = value->toLongLong(&isNumber);
        // The replacement text is built before the problem is known and marked as off when the
        // converter gives 0. For example, "-3" converted to 0 reads "yerine 0 sn kullanılıyor
        // (kapalı)".
        const QString instead = usedInstead(used(*value), QStringLiteral(" sn")) +
                                (used(*value) == 0 ? QStringLiteral(" (kapalı)") : QString());
        if (!isNumber)
            warn(key, NotANumber, instead);
        else if (seconds < 0)
            warn(key, NegativeTime, instead);
        else if (seconds > most)
            warn(key, QStringLiteral("en çok ") + QString::number(most) + QStringLiteral(" sn"),
                 instead);
    }

    void checkTurnstile(int i, const QString& type) {
        const QString activeKey = numbered(i, ". Turnike Aktif");
        checkFlag(activeKey);
        if (type == ConnectionTypes::Controller)
            checkFlag(numbered(i, ". Turnike SPA Giris Cikis"));
        // An absent ". Turnike Aktif" never equals "1", so the port of a turnstile without the key
        // is skipped.
        if (isKnownType(type) && stored_(activeKey) == QStringLiteral("1"))
            checkPort(numbered(i, ". Turnike Port Numarasi"), type);
    }

    void checkPort(const QString& key, const QString& type) {
        const std::optional<QString> value = stored_(key);
        if (!value)
            return;
        bool isNumber = false;
        const int port = value->toInt(&isNumber);
        // A number in range passes. Out of range or non-numeric, the line depends on the type:
        // controllers get the value as it stands, UDP does not listen, and for reader or socket an
        // out-of-range number means no connection, while a non-number falls back to the type's
        // default port.
        if (isNumber && port >= 1 && port <= HighestPort)
            return;
        const QString problem =
            isNumber ? QStringLiteral("1-65535 arasında bir port değil") : NotANumber;
        if (type == ConnectionTypes::Controller)
            warn(key, problem, QStringLiteral("denetleyiciye olduğu gibi veriliyor"));
        else if (type == ConnectionTypes::Udp)
            warn(key, problem, QStringLiteral("bu turnikenin portu dinlenmiyor"));
        else if (isNumber)
            warn(key, problem, QStringLiteral("bu turnikeye bağlanılmıyor"));
        else
            warn(key, problem,
                 usedInstead(type == ConnectionTypes::Reader ? DefaultReaderPort
                                                             : DefaultSocketPort));
    }

    // Held by reference, so the callback must outlive the checker; TurnstileSettingWarnings() uses
    // the checker only within its own call.
    const StoredTurnstileSetting& stored_;
    QStringList warnings_;
};

} // namespace

QStringList TurnstileSettingWarnings(const StoredTurnstileSetting& stored) {
    return SettingsChecker(stored).run();
}

QStringList CheckStoredTurnstileSettings() {
    const QHash<QString, QString> stored = StoredParams(TurnstileSection);
    // The lambda borrows the local hash by reference, which is enough because the check finishes
    // before this function returns.
    return TurnstileSettingWarnings([&stored](const QString& key) -> std::optional<QString> {
        const auto found = stored.constFind(key);
        return found == stored.constEnd() ? std::nullopt : std::optional<QString>(*found);
    });
}
