#include "app/TurnstileService.h"

#include "app/StartupPreparation.h"
#include "data/Globals.h"
#include "decision/TurnstileSettings.h"
#include "lang/SessionTranslation.h"

TurnstileService::TurnstileService(QObject* parent) : QObject(parent) {
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(DesignTimerInterval);
    states_.fill(TurnstileState::NotInUse);
}

void TurnstileService::setTurnstileState(int number, TurnstileState state) {
    states_.at(number) = state;
    emit turnstileStateChanged(number, state);
}

void TurnstileService::StartUp() {
    startSession();
    TurnstileSettings& settings = Settings();
    ReadConnectionSettings(settings);
    LookUpTurnstileRoom(settings);
    ReadRunSettings(settings);
    ReadConnectionTypeSettings(settings, [this] { pullLibrary_.load(ProgramFolder()); });
    setUpPollingTimer();
    PrepareStartupDatabase(settings);
    TurnstileConnected.fill(false);
    TurnstileHandle.fill(0);
}

// The operator's sign-in opens the session; its language applies from here on.
void TurnstileService::startSession() {
    QList<QObject*> screens;
    for (const QPointer<QObject>& screen : SessionScreens)
        if (screen)
            screens << screen;
    StartSessionTranslation(screens);
}

void TurnstileService::setUpPollingTimer() {
    const std::optional<int> interval = PollingIntervalMs(Settings());
    if (!interval)
        return;
    timer_.setInterval(*interval);
    if (PollingTimerEnabled(Settings()))
        timer_.start();
}
