#include "simcommon/WireText.h"

#include "simcommon/ControlServer.h"

namespace sim {

namespace {

// Maps the letter after a backslash, other than x, to its byte. Any other letter throws rather
// than being passed through, so an unknown escape is never sent as bytes.
char escaped(QChar letter) {
    switch (letter.unicode()) {
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case '\\':
        return '\\';
    default:
        throw CommandError("unknown escape \\" + QString(letter).toStdString());
    }
}

} // namespace

QByteArray DecodeEscapes(const QString& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0xFF)
            throw CommandError("not an 8-bit character: " + QString(c).toStdString());
        if (c != QLatin1Char('\\')) {
            bytes.append(char(c.unicode()));
            continue;
        }
        if (++i >= text.size())
            throw CommandError("a lone \\ at the end");
        if (text[i] != QLatin1Char('x')) {
            bytes.append(escaped(text[i]));
            continue;
        }
        bool isHex = false;
        // mid(i + 1, 2) holds fewer than two characters near the end of the text, hence the size
        // check: "\x4" at the end is rejected, while "\x41" gives the byte 0x41 and i moves past
        // both digits.
        const uint value = text.mid(i + 1, 2).toUInt(&isHex, 16);
        if (!isHex || text.mid(i + 1, 2).size() != 2)
            throw CommandError("\\x needs two hex digits");
        bytes.append(char(value));
        i += 2;
    }
    return bytes;
}

QString EscapeBytes(const QByteArray& bytes) {
    QString text;
    for (const char byte : bytes) {
        // The byte taken as unsigned, so bytes from 0x80 compare as 128 and above and get escaped;
        // 0xE9, for example, becomes \xe9.
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '\r')
            text += QLatin1String("\\r");
        else if (byte == '\n')
            text += QLatin1String("\\n");
        else if (byte == '\t')
            text += QLatin1String("\\t");
        else if (byte == '\\')
            text += QLatin1String("\\\\");
        else if (value < 0x20 || value >= 0x7F)
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(byte);
    }
    return text;
}

} // namespace sim
