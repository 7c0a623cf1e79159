// The turnstile service without its window: the operator log, the polling timer and the
// state of the five turnstiles. The main window shows it; a run without windows drives it
// alone.
//
// Thread affinity: UI thread only.
#pragma once

#include "decision/CardDecisions.h"
#include "devices/CardIntake.h"
#include "devices/TurnstileLinks.h"
#include "log/OperatorLog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AlertMail;

class TurnstileService : public QObject {
    Q_OBJECT
public:
    static constexpr int TurnstileCount = TurnstileLinks::TurnstileCount;
    static constexpr int DesignTimerInterval = 60000;

    //! Failed links are mailed through `mail`, which must outlive the service.
    explicit TurnstileService(AlertMail& mail, QObject* parent = nullptr);

    //! Writes one event to the operator log (view and hourly file).
    void LogaYaz(const QString& Bilgi) { log_.write(Bilgi); }
    OperatorLog& log() { return log_; }

    //! The card decisions, writing to this service's operator log.
    CardDecisions& decisions() { return decisions_; }

    //! The polling timer: disabled, 60 s, until the start-up sequence sets it.
    QTimer& Timer1() { return timer_; }

    //! The windows and data modules put into the session language once the operator signed in.
    QList<QPointer<QObject>> SessionScreens;

    //! The start-up sequence's own steps: the session's screens translated, the settings of section
    //! "Turnike" (with the turnstile room's reservation looked up), the polling timer of the
    //! connection type (with the controller library for type "3"), a warning in the operator log
    //! for each stored setting that cannot mean what its key says, the database preparation, the
    //! per-turnstile state and the roster of turnstiles. With an administrator's address the
    //! alert mail's settings are read too, so that a mail saying the database cannot be reached
    //! does not need the database. Runs once; errors travel to the caller's event entry point.
    void StartUp();
    //! The program is stopping: the polling timer stops, a connect under way is abandoned, and
    //! no turnstile is connected or mailed any more (the roster ends where it is).
    void stop();

    //! The turnstiles' links, states and pictures; the service owns their components.
    TurnstileLinks& links() { return links_; }
    //! Where the links' cards go, and the polling tick's work.
    CardIntake& intake() { return intake_; }

private:
    void startSession();
    void setUpPollingTimer();
    void readMailSettings();

    AlertMail& mail_;
    OperatorLog log_;
    CardDecisions decisions_{[this](const QString& line) { LogaYaz(line); }};
    QTimer timer_;
    TurnstileLinks links_;
    CardIntake intake_{*this, links_, decisions_, log_};
};
