/*
 * Holds the one process-wide session, built on first call and shared afterwards.
 */
#include "access/Session.h"

SessionValues& Session() {
    static SessionValues session;
    return session;
}
