/*
 * Checks PinLocalTimeZone: TZ becomes ":/etc/localtime" only when it was unset, a set or empty
 * value stays as it was, and local renderings of UTC instants stay the same. TzVariable is a scope
 * guard that records TZ, applies a case's value and restores the recorded value when destroyed,
 * calling tzset after each change. localTimesOfTheYear renders one winter and one summer instant,
 * so a zone change shows in either season.
 */
#include "data/TimeZone.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <optional>

#include <time.h>

namespace {

// Sets TZ for one case (nothing: unset) and puts back what the process had.
class TzVariable {
public:
    // saved_ is initialised from current() before this body runs, so the destructor restores the
    // TZ the process had before the case.
    explicit TzVariable(const std::optional<QByteArray>& value) { set(value); }
    ~TzVariable() { set(saved_); }
    static std::optional<QByteArray> current() {
        return qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    }

private:
    static void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv("TZ", *value);
        else
            qunsetenv("TZ");
        // The C runtime rereads TZ only on tzset, so without this call the local conversions would
        // keep the old zone.
        tzset();
    }

    std::optional<QByteArray> saved_ = current();
};

// The local wall-clock text of a winter and a summer instant.
QString localTimesOfTheYear() {
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC);
    return winter.toLocalTime().toString(Qt::ISODate) + QLatin1Char(' ') +
           summer.toLocalTime().toString(Qt::ISODate);
}

TEST(PinLocalTimeZone, NamesTheZoneFileOnlyWhenTzIsUnsetAndKeepsLocalTimes) {
    struct Case {
        std::optional<QByteArray> before;
        QByteArray after;
    };
    const Case cases[] = {
        {std::nullopt, ":/etc/localtime"},
        {QByteArray("Europe/Istanbul"), "Europe/Istanbul"},
        {QByteArray(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before->constData() : "unset");
        const TzVariable tz(c.before);
        const QString before = localTimesOfTheYear();
        PinLocalTimeZone();
        EXPECT_EQ(TzVariable::current(), std::optional(c.after));
        EXPECT_EQ(localTimesOfTheYear(), before);
    }
}

TEST(PinLocalTimeZone, ASetZoneIsTheOneInEffect) {
    const TzVariable tz(QByteArray("Europe/Istanbul"));
    PinLocalTimeZone();
    // Noon UTC shows as 15:00 in both seasons, so the set zone is in effect and has no daylight
    // shift here.
    EXPECT_EQ(localTimesOfTheYear(), QStringLiteral("2024-01-15T15:00:00 2024-07-15T15:00:00"));
}

} // namespace
