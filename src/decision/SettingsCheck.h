// The check of the stored settings of section "Turnike": one warning line for each value that
// cannot mean what its key says (an unknown connection type, a port that is no number or
// outside 1..65535, a time that is no number, negative or out of range, a flag that is neither
// "0" nor "1", a fee that is no number), naming the key, the value and what the service uses
// instead. The check changes nothing: the service does with such a value what it always did,
// and the warnings say what that is.
//
// Used by the start-up sequence, which writes the warnings to the operator log; a check of a
// program folder can print the same lines.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

//! The stored value of a key of section "Turnike"; nothing when the key is not stored (the
//! service then creates it with its default, which is always valid).
using StoredTurnstileSetting = std::function<std::optional<QString>(const QString& key)>;

//! The warnings for the stored settings, in the order the start-up reads the keys: the
//! connection type, the run-wide keys, the keys of the connection type, then each turnstile's
//! keys. A port is checked only for a turnstile in use (". Turnike Aktif" exactly "1") under
//! a known connection type; a key of one connection type only under that type.
QStringList TurnstileSettingWarnings(const StoredTurnstileSetting& stored);
//! The warnings for the settings stored in the facility database (this program's section
//! "Turnike" of CONFIG), read without creating or caching any key.
QStringList CheckStoredTurnstileSettings();
