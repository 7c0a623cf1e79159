// Ends the event loop cleanly on SIGINT or SIGTERM: the handler only writes a byte to a
// socket pair, and the loop quits when it reads it.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    //! Installs the handlers; one instance per process.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};
