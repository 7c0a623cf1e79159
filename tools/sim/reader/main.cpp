// turnike-sim-reader: a card reader on loopback for the service's connection type "1".
#include "ReaderSimulator.h"
#include "simcommon/SimulatorMain.h"

// Runs the card reader simulator through sim::RunSimulator with its usage text. The factory builds
// a ReaderSimulator on the address and port from the options, lists its bound port under the name
// "device", and returns the reader to RunSimulator as a unique_ptr.
int main(int argc, char** argv) {
    return sim::RunSimulator(
        argc, argv,
        QStringLiteral("turnike-sim-reader [--address A] [--port N] [--control-port N] "
                       "[--stdin]\n"
                       "A card reader speaking the reader protocol; see tools/sim/README.md."),
        [](const sim::SimulatorOptions& options, sim::ControlServer& control,
           sim::NamedPorts& ports) {
            auto reader = std::make_unique<ReaderSimulator>(control, options.address, options.port);
            ports.emplace_back(QStringLiteral("device"), reader->port());
            return reader;
        });
}
