// Bytes on the wire as one line of text, both ways: control commands write the bytes to
// send with C escapes (\r, \n, \t, \\, \xHH) and records show the bytes received the same way,
// so a record tells "[SETACK]\r\n" from "[SETACK]".
#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

//! The bytes of `text` (8-bit, one byte per character up to U+00FF) with its escapes
//! decoded. Throws CommandError for a character above U+00FF or a malformed escape.
QByteArray DecodeEscapes(const QString& text);
//! `bytes` as printable text: \r, \n, \t, \\ and \xHH for the other control bytes; bytes
//! from 0x80 show as \xHH too.
QString EscapeBytes(const QByteArray& bytes);

} // namespace sim
