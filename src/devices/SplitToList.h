// The framework's field splitter, used on the socket turnstile's reports and on the access
// controller's real-time log.
#pragma once

#include <QString>
#include <QStringList>

//! Splits `text` at `separator`: while text remains, the text before the first separator
//! is the next field and the text after it (cut to its first 1000 characters) remains; with
//! no separator left the rest is the last field. A trailing separator adds no empty field,
//! a leading one gives an empty first field, an empty text one empty field.
QStringList SplitToList(const QString& text, QChar separator);
