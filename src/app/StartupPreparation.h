// The start-up sequence's database preparation: the in-house reservation of the turnstile
// room, and the tables, function, procedures and view the pass logic of the chosen
// connection type needs in the facility database.
//
// Errors are not caught here: a failing statement travels to the start-up sequence's event
// entry point, and the rest of the sequence is skipped.
//
// Thread affinity: UI thread only.
#pragma once

struct TurnstileSettings;

//! Looks the turnstile room's reservation number up in CIN by `TurnstileRoomNo` and keeps
//! it in `TurnstileRoomKno` (empty when the room has no in-house reservation).
void LookUpTurnstileRoom(TurnstileSettings& settings);

//! Creates the turnstile room's reservation when `TurnstileRoomKno` is empty (keeping its
//! new number there), then, with the facility's drop guard trigger disabled, installs the
//! objects of `ConnectionType` and, when `SpaCheckActive`, the member view over
//! `SpaDatabaseName`'s tables; finally enables the trigger again (also when an install
//! failed) and closes the wait window.
void PrepareStartupDatabase(TurnstileSettings& settings);
