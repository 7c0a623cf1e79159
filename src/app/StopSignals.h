// Ends the event loop cleanly on SIGINT or SIGTERM: the handler only notes the request and
// writes a byte to a socket pair; when the loop reads it, stopRequested() is emitted and the
// loop (with every loop nested in it) quits. requested() answers at once, also before the
// loop runs and while the thread is busy, so work not yet begun need not be begun.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    //! Installs the handlers; one instance per process.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    //! Whether SIGINT or SIGTERM has arrived.
    static bool requested();

signals:
    //! Emitted from the event loop once a stop signal arrived, just before the loop quits.
    void stopRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
