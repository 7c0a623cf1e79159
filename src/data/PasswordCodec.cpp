/*
 * Turns each character into three digits, its UTF-16 code less PasswordCodeOffset, and prepends
 * each group so the character order is reversed. Decoding walks the groups left to right and
 * prepends each character again, which restores the order.
 */
#include "data/PasswordCodec.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr int GroupWidth = 3;
constexpr int LargestGroup = 999;
} // namespace

QString EncodePassword(const QString& plain) {
    QString encoded;
    for (const QChar c : plain) {
        const int group = c.unicode() - PasswordCodeOffset;
        // Only codes 17 to 1016 fit, giving groups 000 to 999.
        if (group < 0 || group > LargestGroup)
            throw std::invalid_argument("A password character cannot be encoded (code " +
                                        std::to_string(c.unicode()) + ").");
        // Example: "AB" gives 'A' as 65-17=48, written "048", then 'B' as "049" placed in front,
        // giving "049048".
        encoded.prepend(QString::number(group).rightJustified(GroupWidth, QLatin1Char('0')));
    }
    return encoded;
}

QString DecodePassword(const QString& encoded) {
    // An empty text passes this check and decodes to an empty password.
    if (encoded.size() % GroupWidth != 0)
        throw std::invalid_argument("An encoded password is made of three-digit groups.");
    QString plain;
    for (qsizetype at = 0; at < encoded.size(); at += GroupWidth) {
        const QStringView group = QStringView(encoded).mid(at, GroupWidth);
        const bool allDigits = std::all_of(group.begin(), group.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!allDigits)
            throw std::invalid_argument("An encoded password is made of three-digit groups.");
        plain.prepend(QChar(group.toInt() + PasswordCodeOffset));
    }
    return plain;
}
