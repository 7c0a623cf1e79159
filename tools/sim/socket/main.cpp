// turnike-sim-socket: a socket turnstile on loopback (see tools/sim/README.md).
#include "SocketTurnstile.h"

#include "simcommon/SimulatorMain.h"

// Runs the socket turnstile through sim::RunSimulator. The factory builds a SocketTurnstile, which
// starts listening in its constructor, lists its bound port as "device" and hands the turnstile
// back to RunSimulator.
int main(int argc, char** argv) {
    return sim::RunSimulator(
        argc, argv,
        QStringLiteral("turnike-sim-socket [--address A] [--port N] [--control-port N] [--stdin]"),
        [](const sim::SimulatorOptions& options, sim::ControlServer& control,
           sim::NamedPorts& ports) {
            auto turnstile =
                std::make_unique<sim::SocketTurnstile>(options.address, options.port, control);
            ports.emplace_back(QStringLiteral("device"), turnstile->port());
            return turnstile;
        });
}
