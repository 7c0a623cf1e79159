// The one exception type of the alert mail.
#pragma once

#include <QString>

#include <stdexcept>

//! A mail that could not be prepared or sent; what() is the message in UTF-8. The text never
//! holds the mail server's password.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& message) : std::runtime_error(message.toStdString()) {}

    //! A setting's value as an error text shows it: in single quotes, line breaks and other
    //! control characters made visible, so the message stays one line.
    static QString quoted(const QString& value) {
        QString shown;
        for (const QChar c : value) {
            if (c == QLatin1Char('\r'))
                shown += QLatin1String("\\r");
            else if (c == QLatin1Char('\n'))
                shown += QLatin1String("\\n");
            else
                shown += c.unicode() < 0x20 ? QChar(QLatin1Char('?')) : c;
        }
        return QLatin1Char('\'') + shown + QLatin1Char('\'');
    }
};
