/*
 * Checks FoldTurkish on sample strings: blanks at both ends go, the twelve Turkish letters become
 * plain ASCII, every '&' is dropped, and the rest is upper-cased, so "A&&B & C" keeps both inner
 * spaces.
 */
#include "data/FoldTurkish.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldTurkishTest, TrimsFoldsTheTwelveLettersDropsAmpersandsAndUpperCases) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Kayıt", "KAYIT"},
        {"  &Şifre Değiştir \t", "SIFRE DEGISTIR"},
        {"çÇşŞıİğĞüÜöÖ", "CCSSIIGGUUOO"},
        {"istanbul İzmir", "ISTANBUL IZMIR"},
        {"Evet,Hayır", "EVET,HAYIR"},
        {"A&&B & C", "AB  C"},
        {"Résumé", "RÉSUMÉ"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldTurkish(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

} // namespace
