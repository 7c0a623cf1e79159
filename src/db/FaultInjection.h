// Fault injection for tests, after SQLite's own: switches that break real connections the
// way a restarted server or a dropped network does, so that the layers above meet the
// failure through the real driver and the real connect steps. Process-wide; nothing is
// broken unless a test throws a switch.
#pragma once

namespace db::FaultInjection {

//! Every connection open now loses its link: at its next call its driver session is ended
//! (an open transaction is lost with it, as the server rolls back a dead session's work) and
//! that call and every later one fail with SQL state 08S01, until the connection is closed
//! or opened again. Connections opened afterwards are not affected.
void breakOpenConnections();

//! While on, open() fails as it does for a server that cannot be reached (SQL state 08001).
void setServerUnreachable(bool unreachable);

} // namespace db::FaultInjection
