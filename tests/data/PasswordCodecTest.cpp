/*
 * Checks that `EncodePassword` writes each character as a zero-padded three-digit group, its code
 * minus `PasswordCodeOffset`, with the characters in reverse order. It also checks that
 * `DecodePassword` reverses this and that both functions reject input outside that format.
 */
#include "data/PasswordCodec.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected group for one character, so a character of code `PasswordCodeOffset` + 5
// gives "005".
QString group(QChar c) {
    return QString::number(c.unicode() - PasswordCodeOffset).rightJustified(3, QLatin1Char('0'));
}

// "AB" encodes as B's group followed by A's group, six digits in all.
TEST(PasswordCodec, GroupsOfThreeDigitsInReverseCharacterOrder) {
    EXPECT_EQ(EncodePassword(QStringLiteral("AB")),
              group(QLatin1Char('B')) + group(QLatin1Char('A')));
    EXPECT_EQ(EncodePassword(QStringLiteral("AB")).size(), 6);
    EXPECT_EQ(EncodePassword(QString()), QString());
}

TEST(PasswordCodec, RoundTrips) {
    for (const QString& plain :
         {QStringLiteral("sa"), QStringLiteral("P@ss w0rd!"), QStringLiteral("şifreĞÜİı"),
          QStringLiteral(" "), QStringLiteral("~"), QString()}) {
        const QString encoded = EncodePassword(plain);
        // Every character takes exactly three digits, including Turkish letters, a blank and the
        // empty string.
        EXPECT_EQ(encoded.size(), plain.size() * 3) << qPrintable(plain);
        EXPECT_EQ(DecodePassword(encoded), plain) << qPrintable(encoded);
    }
}

TEST(PasswordCodec, CharactersBelowTheOffsetStillMakeThreeDigitGroups) {
    const QString plain(QChar(PasswordCodeOffset + 5));
    EXPECT_EQ(EncodePassword(plain), QStringLiteral("005"));
    EXPECT_EQ(DecodePassword(QStringLiteral("005")), plain);
}

TEST(PasswordCodec, BadInputIsAnError) {
    // The decoder rejects lengths that are not a multiple of three, non-digits, a leading blank
    // and sign characters.
    for (const QString& bad :
         {QStringLiteral("12"), QStringLiteral("1234"), QStringLiteral("12a"),
          QStringLiteral(" 12"), QStringLiteral("+12"), QStringLiteral("-01")}) {
        EXPECT_THROW(DecodePassword(bad), std::invalid_argument) << qPrintable(bad);
    }
    // The encoder throws for code point 0x4E2D and for code point 1.
    EXPECT_THROW(EncodePassword(QString(QChar(0x4E2D))), std::invalid_argument);
    EXPECT_THROW(EncodePassword(QString(QChar(1))), std::invalid_argument);
}

} // namespace
