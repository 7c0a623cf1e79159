/*
 * Holds the names and defaults of the mail settings. For each mail it reads them afresh into the
 * SMTP client's host, port and login and into the message's sender. It then fills in the message
 * and hands it to the client.
 */
#include "mail/AlertMail.h"

#include "data/ParamStore.h"
#include "data/Translate.h"

const QString AlertMail::Section = QStringLiteral("CRMMailServer");
const QString AlertMail::HostKey = QStringLiteral("Mail Server Host");
const QString AlertMail::PortKey = QStringLiteral("Mail Server Port");
const QString AlertMail::UserNameKey = QStringLiteral("Mail Server UserName");
const QString AlertMail::PasswordKey = QStringLiteral("Mail Server Password");
const QString AlertMail::SenderAddressKey = QStringLiteral("Standart Gönderen Email Adresi");
const QString AlertMail::SenderNameKey = QStringLiteral("Standart GÖnderen Adı");

const QString AlertMail::DefaultPort = QStringLiteral("587");
const QString AlertMail::DefaultAddress = QStringLiteral("turnike@example.com");
const QString AlertMail::DefaultSenderName = QStringLiteral("Vestara PDKS Sistem");

namespace {

int portNumber(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // The text is trimmed first, so " 587 " gives 587. "0", "70000" or "abc" throw with the value
    // quoted.
    if (!ok || port < 1 || port > 65535)
        throw MailError(
            QStringLiteral("Invalid mail server port: %1").arg(MailError::quoted(text)));
    return port;
}

} // namespace

void AlertMail::PrepareMailServer() {
    // Every key is read (and so created) before a bad value stops the mail.
    const QString host = ReadParam(Section, HostKey, QString()).trimmed();
    const QString port = ReadParam(Section, PortKey, DefaultPort);
    smtp_.Username = ReadParam(Section, UserNameKey, DefaultAddress);
    smtp_.Password = ReadParam(Section, PasswordKey, QString());
    message_.setSender(ReadParam(Section, SenderAddressKey, DefaultAddress),
                       ReadParam(Section, SenderNameKey, DefaultSenderName));
    smtp_.Host = host;
    // The port is checked before the host. With an empty host and a bad port, the port error is
    // the one thrown, and both values are already stored in the client.
    smtp_.Port = portNumber(port);
    if (smtp_.Host.isEmpty())
        throw MailError(Translate(QStringLiteral("Mail Ayarlarınızı Yapınız")));
}

void AlertMail::SendAlertMail(const QString& recipient, const QString& subject, const QString& body,
                              int html) {
    PrepareMailServer();
    message_.setRecipients(recipient);
    message_.setSubject(subject);
    message_.setBody(body);
    // Any value other than 1, including 0 or 2, sends plain text.
    message_.setContentType(html == 1 ? QStringLiteral("text/html") : QStringLiteral("text/plain"));
    // message_ keeps the sender set above across mails, while each send overwrites its recipients,
    // subject, body and type.
    smtp_.send(message_);
}
