// For tests: one simulator process on ephemeral loopback ports and a client of its control
// interface. The process is started by the constructor (which waits for its ready line) and
// ended by the destructor.
//
// Thread affinity: the thread that created it. The waits block that thread, except
// waitForRecord(), which lets the caller's event loop run while it polls.
#pragma once

#include "simcommon/ControlServer.h"

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

namespace sim {

class SimulatorProcess {
public:
    //! Starts `program` with `arguments`; throws CommandError when it does not come up
    //! within `timeoutMs`.
    explicit SimulatorProcess(const QString& program, const QStringList& arguments = {},
                              int timeoutMs = 10000);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    //! A port of the ready line ("control", "device", ...); throws CommandError when absent.
    quint16 port(const QString& name = QStringLiteral("device")) const;

    //! Sends one command and answers the first line of its reply ("ok ...", "error ...").
    //! Throws CommandError when the simulator does not answer in time.
    QString command(const QString& line);
    QList<Record> records();
    //! The texts of the records, oldest first.
    QStringList recordTexts();
    //! Polls the records, running the caller's event loop in between, until one of them has
    //! `text` exactly; false after `timeoutMs`.
    bool waitForRecord(const QString& text, int timeoutMs = 5000);
    //! The same, until at least `count` records have `text` (e.g. the second "connected").
    bool waitForRecords(const QString& text, qsizetype count, int timeoutMs = 5000);

    //! Ends the process at once (a device that vanishes); later commands throw.
    void kill();
    //! Asks the process to end (SIGTERM) and waits. False when it did not end by itself with
    //! exit code 0, e.g. a sanitizer's report while it shut down; true after kill().
    bool stop();

private:
    QString readLine();

    QProcess process_;
    QMap<QString, quint16> ports_;
    QTcpSocket control_;
    int timeoutMs_;
    bool killed_ = false;
};

} // namespace sim
