// The card-to-answer times kept per turnstile: the last one and the 95th percentile.
#include "devices/DecisionTimes.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(DecisionTimes, KeepsTheLastAndThe95thPercentileOfTheRecentCards) {
    DecisionTimes times;
    EXPECT_TRUE(times.isEmpty());
    EXPECT_TRUE(times.text().isEmpty());
    for (int ms = 1; ms <= 100; ++ms)
        times.add(ms);
    times.add(0.5);
    EXPECT_EQ(times.last(), 0.5);
    EXPECT_EQ(times.percentile95(), 95); // nearest rank: the 96th of 101
    // Only the most recent cards count.
    for (std::size_t i = 0; i < DecisionTimes::Window; ++i)
        times.add(2);
    EXPECT_EQ(times.percentile95(), 2);
}

TEST(DecisionTimes, TextUsesTheSystemNumberFormat) {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    DecisionTimes times;
    times.add(2.25);
    times.add(1.44);
    EXPECT_EQ(times.text(), QStringLiteral("son 1,4 ms\n%95 2,3 ms"));
    QLocale::setDefault(QLocale::c());
}

} // namespace
