// The turnstile service without its window: the operator log, the polling timer and the
// state of the five turnstiles. The main window shows it; a run without windows drives it
// alone.
//
// Thread affinity: UI thread only.
#pragma once

#include "app/TurnstilePictures.h"
#include "devices/PullLibrary.h"
#include "log/OperatorLog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>

class TurnstileService : public QObject {
    Q_OBJECT
public:
    static constexpr int TurnstileCount = 5;
    static constexpr int DesignTimerInterval = 60000;

    explicit TurnstileService(QObject* parent = nullptr);

    //! Writes one event to the operator log (view and hourly file).
    void LogaYaz(const QString& Bilgi) { log_.write(Bilgi); }
    OperatorLog& log() { return log_; }

    //! The polling timer: disabled, 60 s, until the start-up sequence sets it.
    QTimer& Timer1() { return timer_; }

    //! The windows and data modules put into the session language once the operator signed in.
    QList<QPointer<QObject>> SessionScreens;

    //! The start-up sequence's own steps: the session's language, the settings of section "Turnike"
    //! (with the turnstile room's reservation looked up), the polling timer of the connection type
    //! (with the controller library for type "3"), the database preparation and the per-turnstile
    //! state. Runs once; errors travel to the caller's event entry point.
    void StartUp();

    //! Per turnstile (entries 1..5; entry 0 unused): link open, and the controller handle.
    std::array<bool, TurnstileCount + 1> TurnstileConnected{};
    std::array<PullLibrary::Handle, TurnstileCount + 1> TurnstileHandle{};
    //! The controller's pull library (loaded for connection type "3" only).
    PullLibrary& pullLibrary() { return pullLibrary_; }

    //! Shows `state` as turnstile `number`'s picture (1..5).
    void setTurnstileState(int number, TurnstileState state);
    TurnstileState turnstileState(int number) const { return states_.at(number); }

signals:
    void turnstileStateChanged(int number, TurnstileState state);

private:
    void startSession();
    void setUpPollingTimer();

    OperatorLog log_;
    QTimer timer_;
    PullLibrary pullLibrary_;
    std::array<TurnstileState, TurnstileCount + 1> states_;
};
