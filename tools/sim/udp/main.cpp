// turnike-sim-udp: a UDP turnstile on a loopback address of its own (see
// tools/sim/README.md).
#include "UdpTurnstile.h"

#include "simcommon/SimulatorMain.h"

namespace {

// Reads --service-port, or "0" when it is absent, which UdpTurnstile takes as the bound port's
// number. Non-numbers, negatives and values such as 70000 throw.
quint16 servicePort(const sim::SimulatorOptions& options) {
    bool isNumber = false;
    const uint port =
        options.values.value(QStringLiteral("service-port"), QStringLiteral("0")).toUInt(&isNumber);
    if (!isNumber || port > 65535)
        throw sim::CommandError("--service-port: not a port");
    return quint16(port);
}

QHostAddress serviceAddress(const sim::SimulatorOptions& options) {
    const QHostAddress address(
        options.values.value(QStringLiteral("service-address"), QStringLiteral("127.0.0.1")));
    if (!address.isLoopback())
        throw sim::CommandError("--service-address: not a loopback address");
    return address;
}

} // namespace

// Both helpers run inside the factory, so a bad service option throws there. The turnstile's bound
// port is listed as "device".
int main(int argc, char** argv) {
    return sim::RunSimulator(
        argc, argv,
        QStringLiteral("turnike-sim-udp [--address A] [--port N] [--control-port N] [--stdin]\n"
                       "                [--service-address A] [--service-port N]\n"
                       "Sends to --service-address (127.0.0.1) on --service-port (default: the "
                       "same port number as --port)."),
        [](const sim::SimulatorOptions& options, sim::ControlServer& control,
           sim::NamedPorts& ports) {
            auto turnstile = std::make_unique<sim::UdpTurnstile>(options.address, options.port,
                                                                 serviceAddress(options),
                                                                 servicePort(options), control);
            ports.emplace_back(QStringLiteral("device"), turnstile->port());
            return turnstile;
        });
}
