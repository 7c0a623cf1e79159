/*
 * Limits how often each refused sender is logged. It remembers when each sender was last logged,
 * and caps that table at MaxSenders entries.
 */
#include "devices/RefusedSenders.h"

bool RefusedSenders::shouldLog(const QHostAddress& sender, qint64 nowMs) {
    const auto last = lastLogged_.constFind(sender);
    if (last != lastLogged_.constEnd() && nowMs - *last < QuietMs)
        return false;
    // When the table is full, a new sender first triggers removal of senders quiet for a minute.
    // If none can be removed, the refusal goes unlogged.
    if (last == lastLogged_.constEnd() && lastLogged_.size() >= MaxSenders) {
        forgetQuietSenders(nowMs);
        if (lastLogged_.size() >= MaxSenders)
            return false;
    }
    lastLogged_.insert(sender, nowMs);
    return true;
}

void RefusedSenders::forgetQuietSenders(qint64 nowMs) {
    lastLogged_.removeIf([nowMs](const QHash<QHostAddress, qint64>::iterator entry) {
        return nowMs - entry.value() >= QuietMs;
    });
}
