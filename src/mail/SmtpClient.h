// The SMTP client of the alert mail, on libcurl. One easy handle lives as long as the
// client, so the connection it opens stays up between mails and is used again while the
// server keeps it (libcurl opens a new one when it finds it closed or the settings changed).
// STARTTLS is used whenever the server offers it, with the server's certificate checked;
// AUTH is made with the user name and password when a user name is set, and only after
// STARTTLS unless the host is a loopback address or "localhost" (a relay on this machine):
// a server that offers no TLS then gets neither the login nor the mail.
//
// Thread affinity: one thread at a time. send() blocks for at most the time-outs below.
#pragma once

#include <QString>

#include <memory>

class MailMessage;

class SmtpClient {
public:
    static constexpr long ConnectTimeoutSeconds = 10;
    static constexpr long ServerReplyTimeoutSeconds = 15;
    static constexpr long MailTimeoutSeconds = 30;

    SmtpClient();
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    QString Host;
    int Port = 25; //!< 1 to 65535
    QString Username;
    QString Password;

    //! Sends one message. Throws MailError: bad host or addresses (before any connection),
    //! a refused or timed-out connection, a failed STARTTLS or login, TLS required for the
    //! login but not offered (the text says so), a refused sender,
    //! recipient or message (with the server's reply). The text never holds the password.
    void send(const MailMessage& message);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};
