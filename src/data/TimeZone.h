// The process's local time zone.
#pragma once

//! Without TZ in the environment, the GNU C library checks the machine's zone file
//! (/etc/localtime) again on every local-time conversion, several times per operator-log
//! line. This names that file in TZ once, to be called first thing, before other threads
//! start: local times stay the same and the file is read once. A change of the machine's
//! time zone then needs a restart of the program. A TZ already set is left as it is; on other
//! systems nothing is done.
void PinLocalTimeZone();
