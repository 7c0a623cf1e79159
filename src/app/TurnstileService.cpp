#include "app/TurnstileService.h"

TurnstileService::TurnstileService(QObject* parent) : QObject(parent) {
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(DesignTimerInterval);
    states_.fill(TurnstileState::NotInUse);
}

void TurnstileService::setTurnstileState(int number, TurnstileState state) {
    states_.at(number) = state;
    emit turnstileStateChanged(number, state);
}
