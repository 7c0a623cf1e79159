// turnike-sim-controller: an access controller on loopback for the simulator pull library
// (the service's connection type "3").
#include "ControllerSimulator.h"
#include "simcommon/SimulatorMain.h"

// Reads --doors (default 4). A value that is not 1 to 4 throws CommandError before the controller
// starts listening.
int main(int argc, char** argv) {
    return sim::RunSimulator(
        argc, argv,
        QStringLiteral("turnike-sim-controller [--address A] [--port N] [--control-port N] "
                       "[--doors N] [--stdin]\n"
                       "An access controller for libplcommpro.so; see tools/sim/README.md."),
        [](const sim::SimulatorOptions& options, sim::ControlServer& control,
           sim::NamedPorts& ports) {
            bool ok = false;
            const int doors = options.values.value(QStringLiteral("doors"), "4").toInt(&ok);
            if (!ok || doors < 1 || doors > 4)
                throw sim::CommandError("--doors: 1 to 4");
            // The controller is returned to RunSimulator, which keeps it.
            auto controller = std::make_unique<ControllerSimulator>(control, options.address,
                                                                    options.port, doors);
            // Publishes the port the server actually bound, as reported by serverPort(), under
            // "device", the name SimulatorProcess::port() looks up by default.
            ports.emplace_back(QStringLiteral("device"), controller->port());
            return controller;
        });
}
