/*
 * Parses a simulator's arguments, opens its control server, hands both to the simulator's setup
 * function and prints one ready line with every named port before running the Qt event loop. The
 * loop ends through the control server's quit signal or through SIGINT and SIGTERM, which reach it
 * via a socket pair watched by a notifier. Any exception before the loop starts prints its message
 * and the usage text and exits with 2.
 */
#include "simcommon/SimulatorMain.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

quint16 portValue(const QString& option, const QString& text) {
    bool ok = false;
    // toUInt fails on negative or non-numeric text; values above 65535 are refused, and 0 asks for
    // an ephemeral port.
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw CommandError((option + QStringLiteral(": not a port: ") + text).toStdString());
    return static_cast<quint16>(port);
}

// SIGINT / SIGTERM end the event loop through a socket pair, the only safe way out of a
// signal handler.
int stopSignalSockets[2];

void stopOnSignals(QCoreApplication& application) {
    // If the pair cannot be created, the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopSignalSockets) != 0)
        return;
    // The read end is watched; the application owns the notifier.
    auto* notifier = new QSocketNotifier(stopSignalSockets[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    struct sigaction action = {};
    // A captureless lambda converts to the plain function pointer sa_handler needs; it only writes
    // one byte, which a signal handler may do.
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopSignalSockets[0], &byte, 1);
    };
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

SimulatorOptions SimulatorOptions::parse(const QStringList& arguments) {
    SimulatorOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QLatin1String("--stdin")) {
            options.standardInput = true;
            continue;
        }
        // Every option except --stdin takes the next argument as its value, so an option in last
        // place is refused.
        if (!option.startsWith(QLatin1String("--")) || i + 1 >= arguments.size())
            throw CommandError((QStringLiteral("unknown argument: ") + option).toStdString());
        const QString value = arguments[++i];
        if (option == QLatin1String("--address")) {
            options.address = QHostAddress(value);
            if (!options.address.isLoopback())
                throw CommandError(
                    (QStringLiteral("--address: not a loopback address: ") + value).toStdString());
        } else if (option == QLatin1String("--port")) {
            options.port = portValue(option, value);
        } else if (option == QLatin1String("--control-port")) {
            options.controlPort = portValue(option, value);
        } else {
            // Any other --key goes into values with the dashes stripped; a repeated key keeps its
            // last value.
            options.values.insert(option.mid(2), value);
        }
    }
    return options;
}

int RunSimulator(int argc, char** argv, const QString& usage, const SimulatorSetup& setup) {
    QCoreApplication application(argc, argv);
    // mid(1) drops the program name.
    const QStringList arguments = application.arguments().mid(1);
    // --help anywhere on the line wins over every other argument.
    if (arguments.contains(QLatin1String("--help"))) {
        std::fputs(qPrintable(usage + QLatin1Char('\n')), stdout);
        return 0;
    }
    try {
        const SimulatorOptions options = SimulatorOptions::parse(arguments);
        ControlServer control;
        // The control port always binds LocalHost, whatever --address says.
        control.listen(QHostAddress::LocalHost, options.controlPort);
        // Control is named first, so it leads the ready line.
        NamedPorts ports{{QStringLiteral("control"), control.port()}};
        const std::unique_ptr<QObject> simulator = setup(options, control, ports);
        // Queued, so quit() runs only after the "quit" handler has returned and its reply has been
        // handed to the client.
        QObject::connect(&control, &ControlServer::quitRequested, &application,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        stopOnSignals(application);
        QStringList ready{QStringLiteral("ready")};
        for (const auto& [name, port] : ports)
            ready << name + QLatin1Char('=') + QString::number(port);
        // Printed only after setup has bound every port, so a reader can connect as soon as it
        // sees the line.
        std::fputs(qPrintable(ready.join(QLatin1Char(' ')) + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
        // Standard input is read only after the ready line, so the ready line is the first thing
        // on standard output.
        if (options.standardInput)
            control.readStandardInput();
        return application.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n%s\n", error.what(), qPrintable(usage));
        return 2;
    }
}

} // namespace sim
