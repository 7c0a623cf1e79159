/*
 * Turns SIGINT and SIGTERM into a clean quit of the Qt event loop through a socket pair. The
 * handler sets a flag and writes one byte to one end. A notifier on the other end, serviced by the
 * loop, emits stopRequested() and quits.
 */
#include "app/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
std::atomic<bool> stopSignalled{false};
// A signal handler may only touch lock-free atomics, so a locking atomic here fails the build.
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

void onStopSignal(int) {
    stopSignalled = true;
    const char byte = 1;
    // write() is async-signal-safe; a failed write is ignored, since the flag alone still answers
    // requested().
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        throw std::runtime_error("Cannot create the signal socket pair.");
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Draining the byte keeps the notifier from firing again for the same signal.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        emit stopRequested();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignals::requested() {
    return stopSignalled;
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
}
