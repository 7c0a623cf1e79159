// The password encoding shared with the other programs that read Database.Ini and the USER
// table: every character becomes a three-digit group (its UTF-16 code less an offset), and
// the groups stand in reverse character order.
#pragma once

#include <QString>

//! The offset subtracted from each character code. The same in both directions and in every
//! program that shares the settings file and the USER table: never change it.
inline constexpr int PasswordCodeOffset = 17;

//! Encodes `plain`. Throws std::invalid_argument for a character whose code is below the
//! offset or too large for a three-digit group.
QString EncodePassword(const QString& plain);
//! Decodes `encoded`. Throws std::invalid_argument when the text is not a sequence of
//! three-digit groups.
QString DecodePassword(const QString& encoded);
