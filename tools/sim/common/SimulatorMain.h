// What every simulator's main() shares: the command line (--address, --port,
// --control-port, --stdin, and --key value pairs of its own), the control interface, and the
// ready line "ready control=<port> <name>=<port> ..." on standard output that tells a test or
// the demo which ports were taken (0 asks for an ephemeral port).
#pragma once

#include "simcommon/ControlServer.h"

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace sim {

struct SimulatorOptions {
    //! A loopback address (127.0.0.0/8 or ::1); anything else is refused.
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
    quint16 controlPort = 0;
    bool standardInput = false;
    //! Options of the simulator's own, "--key value" as key -> value.
    QMap<QString, QString> values;

    //! Throws CommandError for an unknown form, a bad port or an address off loopback.
    static SimulatorOptions parse(const QStringList& arguments);
};

//! The ports a simulator listens on, named for the ready line ("device", ...).
using NamedPorts = std::vector<std::pair<QString, quint16>>;

//! Builds the simulator (its objects, owned by the answer) and says which ports it took.
using SimulatorSetup = std::function<std::unique_ptr<QObject>(
    const SimulatorOptions& options, ControlServer& control, NamedPorts& ports)>;

//! Runs a simulator until "quit", SIGINT or SIGTERM; `usage` is printed for --help and on a
//! bad command line (exit code 2).
int RunSimulator(int argc, char** argv, const QString& usage, const SimulatorSetup& setup);

} // namespace sim
