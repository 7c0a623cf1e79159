// One mail as it goes over the wire: the envelope (sender and recipient addresses) and the
// internet message text, a single UTF-8 MIME part whose body is carried in base64 so it
// arrives byte for byte as given; a subject or sender name with letters outside ASCII is
// sent as RFC 2047 encoded words.
//
// Thread affinity: none (a value).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class MailMessage {
public:
    void setSender(const QString& address, const QString& name);
    //! Addresses separated by "," or ";", each a bare "user@host" or "Name <user@host>".
    void setRecipients(const QString& text);
    void setSubject(const QString& subject) { subject_ = subject; }
    void setBody(const QString& body) { body_ = body; }
    //! "text/html" or "text/plain"; the charset is always UTF-8.
    void setContentType(const QString& contentType) { contentType_ = contentType; }

    const QString& senderAddress() const { return senderAddress_; }
    const QStringList& recipientAddresses() const { return recipients_; }

    //! Throws MailError when the sender address or a recipient address is missing or is no
    //! plain "user@host" (blanks, control characters, brackets and letters outside ASCII are
    //! refused, so no setting can add a header line or an SMTP command).
    void checkAddresses() const;

    //! The message text with CRLF line ends, dated `date`, with a fresh Message-ID.
    QByteArray mimeText(const QDateTime& date) const;

private:
    QString senderAddress_;
    QString senderName_;
    QStringList recipients_;
    QString subject_;
    QString body_;
    QString contentType_ = QStringLiteral("text/plain");
};
