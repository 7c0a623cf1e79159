// The run-wide settings of section "Turnike": read once by the start-up sequence (each
// missing key is created with its default) and held as text for the whole run; the card
// decisions and the device intake read them from here.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

//! The connection type: "1" card reader, "2" TCP socket turnstile, "3" access controller,
//! "4" UDP turnstile; any other value connects nothing.
namespace ConnectionTypes {
inline const QString Reader = QStringLiteral("1");
inline const QString Socket = QStringLiteral("2");
inline const QString Controller = QStringLiteral("3");
inline const QString Udp = QStringLiteral("4");
} // namespace ConnectionTypes

inline constexpr int DefaultDecisionTimeoutSeconds = 5;
inline constexpr int MaxDecisionTimeoutSeconds = 300;

struct TurnstileSettings {
    QString ConnectionType;
    QString AdminMailAddress;
    QString TurnstileRoomNo;
    QString TurnstileDepartmentCode;
    QString TurnstileRevenueGroup;
    QString ReaderSignalTime;
    QString StudentCardPrefix;
    QString OtherStaffCardPrefix;
    QString StaffCardPrefix;
    QString StudentCardPosCode;
    QString NormalCardPosCode;
    QString StaffCardPosCode;
    QString OtherStaffCardPosCode;
    QString GuestCardPosCode;
    bool SpaCheckActive = false; //!< only the exact text "1" turns it on
    QString SpaDatabaseName;
    double CardDepositFee = 0; //!< 0 when the text is no number
    int DoorSignalTime = 0;    //!< type "3" only: 2 when the text is no number
    QString ScanPeriod;        //!< "Tarama Suresi sn" as stored (seconds or milliseconds)
    //! "Otomatik Yeniden Baglanma sn": seconds after which a turnstile whose link failed or
    //! dropped is connected again; 0 leaves it to a click. Types "1" to "3" only.
    int ReconnectDelaySeconds = 0;
    //! "Ayni Kart Okuma Araligi sn": a card read again at the same turnstile in the same
    //! direction (entry or exit, or the controller's door) within this many seconds is a
    //! repeated read, neither decided nor answered again; 0 (the default) is off.
    int RepeatedReadSeconds = 0;
    //! "Karar Zaman Asimi sn": how long a card's decision waits for the database in all (for
    //! locks or the server) before the card is refused; 1 to MaxDecisionTimeoutSeconds.
    int DecisionTimeoutSeconds = DefaultDecisionTimeoutSeconds;
    QString TurnstileRoomKno; //!< the turnstile room's reservation number; empty until found
};

//! The settings of this run.
TurnstileSettings& Settings();

//! The key of "Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)" and its kin.
inline const QString TurnstileSection = QStringLiteral("Turnike");

//! Step 1 of the start-up sequence: the connection type, the administrator's mail address
//! and the turnstile room.
void ReadConnectionSettings(TurnstileSettings& settings);
//! Step 2: the other run-wide keys, in their fixed order.
void ReadRunSettings(TurnstileSettings& settings);
//! Step 3's reads: the keys of the connection type (for type "3" its product codes, card
//! types, door signal time, debug and let-everyone-pass keys, then `loadControllerLibrary`),
//! "Tarama Suresi sn" with the type's default, "Ayni Kart Okuma Araligi sn" (default "0"; no
//! number or a negative one gives 0, at most MaxRepeatedReadSeconds), "Karar Zaman Asimi sn"
//! (default "5"; a value that is no whole number from 1 to MaxDecisionTimeoutSeconds gives 5)
//! and, for the types whose
//! links can drop ("1" to "3"), "Otomatik Yeniden Baglanma sn" (default "30"; no number gives
//! 30, a negative number 0, at most MaxReconnectDelaySeconds). The timer is the caller's.
void ReadConnectionTypeSettings(TurnstileSettings& settings,
                                const std::function<void()>& loadControllerLibrary);

inline constexpr int DefaultReconnectDelaySeconds = 30;
inline constexpr int MaxReconnectDelaySeconds = 3600;
inline constexpr int MaxRepeatedReadSeconds = 3600;
inline constexpr int MinPollingIntervalMs = 10;
inline constexpr int MaxPollingIntervalMs = 3600 * 1000;
inline constexpr int DefaultDoorSignalTime = 2;
//! The port a reader ("1") or a socket turnstile ("2") connects to when its port setting is
//! no number.
inline constexpr int DefaultReaderPort = 4370;
inline constexpr int DefaultSocketPort = 100;
inline constexpr int HighestPort = 65535;

//! A turnstile's port for a link: `text` as a number, `fallback` when it is no number;
//! nothing when that is outside 1..HighestPort.
std::optional<quint16> LinkPort(const QString& text, int fallback);
//! "Otomatik Yeniden Baglanma sn" as used: no number gives DefaultReconnectDelaySeconds, a
//! negative number 0, at most MaxReconnectDelaySeconds.
int ReconnectDelaySecondsOf(const QString& text);
//! "Ayni Kart Okuma Araligi sn" as used: no number or a negative one gives 0, at most
//! MaxRepeatedReadSeconds.
int RepeatedReadSecondsOf(const QString& text);
//! "Karar Zaman Asimi sn" as used: a value that is no whole number from 1 to
//! MaxDecisionTimeoutSeconds gives DefaultDecisionTimeoutSeconds.
int DecisionTimeoutSecondsOf(const QString& text);
//! "Kapi Sinyal Suresi" as used: DefaultDoorSignalTime when the text is no number.
int DoorSignalTimeOf(const QString& text);
//! "Kart Depoziti Ucreti" as used, in the program's number format: 0 when it is no number.
double CardDepositFeeOf(const QString& text);

//! The polling timer's interval for the settings' type and scan period, in milliseconds;
//! nothing for a type that sets up no timer. A scan period that is no number, zero or
//! negative gives the type's default; the interval is kept between MinPollingIntervalMs
//! and MaxPollingIntervalMs (a spinning timer or an overflow otherwise).
std::optional<int> PollingIntervalMs(const TurnstileSettings& settings);
//! Whether the polling timer runs for the settings' type (type "4" sets it but leaves it off).
bool PollingTimerEnabled(const TurnstileSettings& settings);
