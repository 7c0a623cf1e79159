// An access controller on loopback for the simulator pull library: takes swipes on the
// control command "swipe" (and records written as given on "record"), hands them out as
// real-time log records (the status record, event 255, when none is waiting), records door
// openings and parameters, and can go silent or drop its links so that a lost controller can
// be tested.
//
// Thread affinity: the main thread.
#pragma once

#include "simcommon/ControlServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>

class ControllerSimulator : public QObject {
    Q_OBJECT
public:
    //! Listens on `address`:`port` with `doors` doors and adds its commands to `control`;
    //! throws sim::CommandError when the port cannot be taken.
    ControllerSimulator(sim::ControlServer& control, const QHostAddress& address, quint16 port,
                        int doors);
    quint16 port() const { return server_.serverPort(); }

private:
    void accept();
    void read(QTcpSocket* socket);
    //! The reply to one line of the library, without its final newline.
    QString answer(QTcpSocket* socket, const QStringList& words);
    QString realTimeLog(const QStringList& words);
    QString control(const QStringList& words);
    QString swipe(const QStringList& arguments);
    //! Queues `record` for the next poll; answers how many wait.
    QString queue(const QString& record);
    QString dropLinks();

    sim::ControlServer& control_;
    QTcpServer server_;
    int doors_;
    bool silent_ = false;
    std::deque<QString> swipes_;
};
