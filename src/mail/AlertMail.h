// The alert mail: the one mail the service sends, to the system administrator when a
// turnstile cannot be reached. The mail-server settings (section "CRMMailServer") are read
// through the parameter store for every mail, each missing key created with its default;
// the defaults are placeholders, and an empty host stops every mail before any connection.
//
// Thread affinity: UI thread only (the parameter store's). Ownership: the project data
// module holds the one instance for the whole run; its SMTP connection stays open between
// mails.
#pragma once

#include "mail/MailError.h"
#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"

#include <QString>

class AlertMail {
public:
    static const QString Section;
    static const QString HostKey;
    static const QString PortKey;
    static const QString UserNameKey;
    static const QString PasswordKey;
    static const QString SenderAddressKey;
    static const QString SenderNameKey;

    static const QString DefaultPort;
    static const QString DefaultAddress;
    static const QString DefaultSenderName;

    //! Reads the settings into the SMTP client and the message's sender. Throws MailError:
    //! a port that is no number from 1 to 65535; an empty host ("Mail Ayarlarınızı
    //! Yapınız", translated). The connection itself is opened by the first send.
    void PrepareMailServer();

    //! Prepares the server, then sends one mail to `recipient` (addresses separated by ","
    //! or ";") as HTML when `html` is 1, else as plain text. Catches nothing: every failure
    //! reaches the caller as MailError.
    void SendAlertMail(const QString& recipient, const QString& subject, const QString& body,
                       int html);

private:
    SmtpClient smtp_;
    MailMessage message_;
};
