#include "app/TurnstileService.h"

#include "app/StartupPreparation.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "decision/SettingsCheck.h"
#include "decision/TurnstileSettings.h"
#include "lang/SessionTranslation.h"
#include "mail/AlertMail.h"

TurnstileService::TurnstileService(AlertMail& mail, QObject* parent)
    : QObject(parent), mail_(mail), links_(*this, log_, mail) {
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(DesignTimerInterval);
    links_.setIntake(&intake_);
    connect(&timer_, &QTimer::timeout, this,
            [this] { RunEvent([this] { intake_.Timer1Timer(); }); });
    // The mail goes out after the card that found the outage has been answered.
    decisions_.guard().setOutageAlert([this](const QString& database, const QString& error) {
        QTimer::singleShot(0, this, [this, database, error] {
            RunEvent([&] { links_.MailDatabaseUnreachable(database, error); });
        });
    });
}

void TurnstileService::StartUp() {
    startSession();
    TurnstileSettings& settings = Settings();
    ReadConnectionSettings(settings);
    LookUpTurnstileRoom(settings);
    ReadRunSettings(settings);
    ReadConnectionTypeSettings(settings, [this] { links_.pullLibrary().load(ProgramFolder()); });
    setUpPollingTimer();
    readMailSettings();
    for (const QString& warning : CheckStoredTurnstileSettings())
        LogaYaz(warning);
    PrepareStartupDatabase(settings);
    links_.TurnstileConnected.fill(false);
    links_.TurnstileHandle.fill(0);
    links_.ConnectRoster();
}

void TurnstileService::stop() {
    timer_.stop();
    links_.stop();
}

// The operator's sign-in opened the session and loaded its language's dictionary; the main
// window and the data modules follow that language from here on.
void TurnstileService::startSession() {
    QList<QObject*> screens;
    for (const QPointer<QObject>& screen : SessionScreens)
        if (screen)
            screens << screen;
    TranslateSessionScreens(screens);
}

void TurnstileService::readMailSettings() {
    if (Settings().AdminMailAddress.isEmpty())
        return;
    try {
        mail_.PrepareMailServer();
    } catch (const MailError&) {
        // Settings that cannot make a mail are told by the first mail that fails.
    }
}

void TurnstileService::setUpPollingTimer() {
    const std::optional<int> interval = PollingIntervalMs(Settings());
    if (!interval)
        return;
    timer_.setInterval(*interval);
    if (PollingTimerEnabled(Settings()))
        timer_.start();
}
