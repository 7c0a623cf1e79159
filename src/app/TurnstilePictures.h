// The four pictures of a turnstile's link state on the main window, read from the program
// folder by their plain names; a missing file shows a built-in picture that still tells the
// state apart (its colour and sign, framed in grey, with a question mark).
#pragma once

#include "devices/TurnstileState.h"

#include <QPixmap>
#include <QString>

//! "turuncu.png", "sari.png", "1.png" or "0.png".
QString TurnstilePictureFile(TurnstileState state);
//! Draws the picture of `state` at `size` pixels; `missingFile` marks the built-in stand-in.
QPixmap DrawTurnstilePicture(TurnstileState state, int size, bool missingFile);
//! The picture of `state`: the file from the program folder, or the built-in stand-in.
QPixmap LoadTurnstilePicture(TurnstileState state);
