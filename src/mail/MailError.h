// The one exception type of the alert mail.
#pragma once

#include <QString>

#include <stdexcept>

//! A mail that could not be prepared or sent; what() is the message in UTF-8. The text never
//! holds the mail server's password.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
