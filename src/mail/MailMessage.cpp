/*
 * Builds the wire form of a MailMessage. The setters store the sender, the parsed recipients, the
 * subject, the body and the type; checkAddresses validates the envelope; mimeText assembles the
 * header lines and the base64 body. The helpers decide for each header text whether it goes as
 * plain ASCII or as encoded words, pull bare addresses out of recipient entries, and produce the
 * Date and Message-ID values.
 */
#include "mail/MailMessage.h"

#include "mail/MailError.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

// 36 bytes make an encoded word of 60 characters ("=?UTF-8?B?", 48 of base64, "?="), so even
// the first one fits after "Subject: " in a line of the recommended 78 characters.
constexpr qsizetype kEncodedWordBytes = 36;
// Each full body line holds 76 characters, which encode 57 input bytes.
constexpr qsizetype kBase64LineLength = 76;

bool isPlainHeaderText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    // Printable ASCII only; a text holding "=?" is encoded as well, so a reader cannot take it for
    // an encoded word.
    return !text.contains(QLatin1String("=?"));
}

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// RFC 2047 "B" encoded words, folded onto continuation lines, never splitting a character.
QByteArray encodedWords(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArrayList words;
    for (qsizetype start = 0; start < utf8.size();) {
        qsizetype end = std::min(start + kEncodedWordBytes, utf8.size());
        // A cut landing on a continuation byte moves back to the start of that character. With 35
        // ASCII bytes followed by the two-byte "ş", end=36 is a continuation, so end becomes 35
        // and "ş" opens the next word.
        while (end < utf8.size() && isUtf8Continuation(utf8.at(end)))
            --end;
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // CRLF plus a space folds the header; the leading blank marks each next line as a
    // continuation.
    return words.join("\r\n ");
}

QByteArray headerText(const QString& text) {
    // toLatin1 loses nothing here, because plain text is ASCII only.
    return isPlainHeaderText(text) ? text.toLatin1() : encodedWords(text);
}

QByteArray displayName(const QString& name) {
    if (!isPlainHeaderText(name))
        return encodedWords(name);
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    // Plain names are quoted, with backslashes doubled and quotes escaped: a"b becomes "a\"b".
    return '"' + quoted.toLatin1() + '"';
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
        lines += encoded.mid(at, kBase64LineLength) + "\r\n";
    return lines;
}

// "Name <user@host>" gives "user@host"; a bare address is kept as it is.
QString addressPart(const QString& entry) {
    const QString trimmed = entry.trimmed();
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open >= 0 && trimmed.endsWith(QLatin1Char('>')))
        return trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    return trimmed;
}

bool isPlainAddress(const QString& address) {
    static const QRegularExpression plain(
        QStringLiteral("^[!#-'*+\\-./0-9=?A-Z^-~]+@[A-Za-z0-9.\\-\\[\\]:]+$"));
    return plain.match(address).hasMatch();
}

void checkAddress(const QString& address, const char* role) {
    if (address.isEmpty())
        throw MailError(QStringLiteral("No %1 address").arg(QLatin1String(role)));
    if (!isPlainAddress(address))
        throw MailError(QStringLiteral("Invalid %1 address: %2")
                            .arg(QLatin1String(role), MailError::quoted(address)));
}

QByteArray messageId(const QString& senderAddress) {
    // This is the text after the last '@', or the whole address when it has none.
    const QString domain = senderAddress.section(QLatin1Char('@'), -1);
    // A fresh UUID on each call, so two calls of mimeText give different IDs.
    return '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
           domain.toLatin1() + '>';
}

// "Fri, 17 May 2024 14:00:00 +0300": the form mail readers and filters expect.
QByteArray dateText(const QDateTime& date) {
    const QString day = QLocale::c().dayName(date.date().dayOfWeek(), QLocale::ShortFormat);
    // Qt's RFC 2822 form starts with the day of the month, so the weekday is put in front. It
    // comes from the C locale, so it is English whatever the system language.
    return (day + QStringLiteral(", ") + date.toString(Qt::RFC2822Date)).toLatin1();
}

} // namespace

void MailMessage::setSender(const QString& address, const QString& name) {
    senderAddress_ = address.trimmed();
    // Only the address is trimmed; the name is kept as given.
    senderName_ = name;
}

void MailMessage::setRecipients(const QString& text) {
    // Each call replaces the previous list.
    recipients_.clear();
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // Empty pieces and entries with an empty address part are dropped: "user@host;;" yields one
    // recipient.
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        const QString address = addressPart(entry);
        if (!address.isEmpty())
            recipients_ << address;
    }
}

void MailMessage::checkAddresses() const {
    checkAddress(senderAddress_, "sender");
    // The sender is checked first, then the empty list, then each recipient in order; the first
    // failure is thrown.
    if (recipients_.isEmpty())
        throw MailError(QStringLiteral("No recipient address"));
    for (const QString& recipient : recipients_)
        checkAddress(recipient, "recipient");
}

QByteArray MailMessage::mimeText(const QDateTime& date) const {
    QByteArray from = senderAddress_.toLatin1();
    if (!senderName_.isEmpty())
        from = displayName(senderName_) + " <" + from + '>';
    QByteArray text;
    text += "Date: " + dateText(date) + "\r\n";
    text += "From: " + from + "\r\n";
    // To carries only the bare addresses; display names given in the recipient text are dropped.
    text += "To: " + recipients_.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    text += "Subject: " + headerText(subject_) + "\r\n";
    text += "Message-ID: " + messageId(senderAddress_) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: " + contentType_.toLatin1() + "; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "\r\n";
    text += base64Lines(body_.toUtf8());
    return text;
}
