/*
 * Implements DATEADD, DATEDIFF, DATEPART and DATENAME over a DateTime held as a day count plus
 * ticks within the day. Part names resolve to a DatePart through a case-insensitive table. Year,
 * quarter and month work on civil dates, while day and finer parts work on day counts or total
 * ticks. Weeks start on Sunday throughout, through sundayWeek and floorDiv, so days before day
 * zero land in the right week. Additions that leave the range raise the Addition range error, and
 * differences outside int fail with 535.
 */
#include "runtime/DateParts.h"

#include "runtime/Errors.h"

#include <array>
#include <limits>

namespace tsql::runtime {

namespace {

struct PartName {
    std::string_view name;
    DatePart part;
};

// Each full name and abbreviation has its own entry; all are lowercase, which equalsIgnoringCase
// relies on.
constexpr std::array<PartName, 31> kPartNames = {{
    {"year", DatePart::Year},       {"yy", DatePart::Year},
    {"yyyy", DatePart::Year},       {"quarter", DatePart::Quarter},
    {"qq", DatePart::Quarter},      {"q", DatePart::Quarter},
    {"month", DatePart::Month},     {"mm", DatePart::Month},
    {"m", DatePart::Month},         {"dayofyear", DatePart::DayOfYear},
    {"dy", DatePart::DayOfYear},    {"y", DatePart::DayOfYear},
    {"day", DatePart::Day},         {"dd", DatePart::Day},
    {"d", DatePart::Day},           {"week", DatePart::Week},
    {"wk", DatePart::Week},         {"ww", DatePart::Week},
    {"weekday", DatePart::Weekday}, {"dw", DatePart::Weekday},
    {"w", DatePart::Weekday},       {"hour", DatePart::Hour},
    {"hh", DatePart::Hour},         {"minute", DatePart::Minute},
    {"mi", DatePart::Minute},       {"n", DatePart::Minute},
    {"second", DatePart::Second},   {"ss", DatePart::Second},
    {"s", DatePart::Second},        {"millisecond", DatePart::Millisecond},
    {"ms", DatePart::Millisecond},
}};

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr std::int64_t kTicksPerHour = kTicksPerSecond * 3600;
constexpr std::int64_t kTicksPerMinute = kTicksPerSecond * 60;

// Only `a` is folded to lowercase, so `b` must already be lowercase, as every kPartNames entry is.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        if (c != b[i])
            return false;
    }
    return true;
}

// Rounds toward negative infinity rather than zero. For example, floorDiv(-1, 7): -1/7 is 0, the
// remainder is nonzero and the signs differ, so the result is -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t totalMilliseconds(DateTime value) {
    return value.days * 86400000LL + ticksToMilliseconds(value.ticks);
}

// Weeks counted so that each Sunday starts a new one (1899-12-31 was a Sunday).
std::int64_t sundayWeek(std::int32_t days) {
    // Day -1 (the Sunday) through day 5 give week 0, and day 6 starts week 1. Earlier days get
    // negative weeks thanks to floorDiv.
    return floorDiv(days + 1, 7);
}

DateTime addMonths(DateTime value, std::int64_t months) {
    const CivilDate d = civilFromDays(value.days);
    // Counts months from year 0, so year and month come back out by floor division even when
    // `months` is negative.
    const std::int64_t index = d.year * 12LL + (d.month - 1) + months;
    const std::int64_t year = floorDiv(index, 12);
    if (year < 1753 || year > 9999)
        raiseRangeError(RangeError::Addition);
    const int month = int(index - year * 12) + 1;
    // Clamps the day to the target month, so January 31 plus one month lands on February's last
    // day. The time of day is kept unchanged.
    const int day = std::min(d.day, daysInMonth(int(year), month));
    return DateTime{std::int32_t(daysFromCivil(int(year), month, day)), value.ticks};
}

DateTime addTicks(DateTime value, std::int64_t ticks) {
    return dateTimeFromTotalTicks(value.totalTicks() + ticks, RangeError::Addition);
}

int dayOfYear(DateTime value) {
    const CivilDate d = civilFromDays(value.days);
    return int(value.days - daysFromCivil(d.year, 1, 1)) + 1;
}

// Gives 1 for Sunday up to 7 for Saturday. Day -1 gives 0 - 0 + 1 = 1, and day 0 gives 2.
int weekday(std::int32_t days) {
    return int(days + 1 - sundayWeek(days) * 7) + 1;
}

} // namespace

DatePart datePartNamed(std::string_view name, std::string_view function) {
    for (const auto& entry : kPartNames)
        if (equalsIgnoringCase(name, entry.name))
            return entry.part;
    fail(155,
         "'" + std::string(name) + "' is not a recognized " + std::string(function) + " option.");
}

DateTime dateAdd(DatePart part, std::int64_t amount, DateTime value) {
    switch (part) {
    case DatePart::Year:
        return addMonths(value, amount * 12);
    case DatePart::Quarter:
        return addMonths(value, amount * 3);
    case DatePart::Month:
        return addMonths(value, amount);
    case DatePart::DayOfYear:
    case DatePart::Day:
    case DatePart::Weekday:
        // DAYOFYEAR and WEEKDAY add whole days, the same as DAY.
        return addTicks(value, amount * kTicksPerDay);
    case DatePart::Week:
        return addTicks(value, amount * 7 * kTicksPerDay);
    case DatePart::Hour:
        return addTicks(value, amount * kTicksPerHour);
    case DatePart::Minute:
        return addTicks(value, amount * kTicksPerMinute);
    case DatePart::Second:
        return addTicks(value, amount * kTicksPerSecond);
    case DatePart::Millisecond:
        // Goes through whole milliseconds, so `amount` counts milliseconds, not ticks.
        return dateTimeFromTotalTicks(millisecondsToTicks(totalMilliseconds(value) + amount),
                                      RangeError::Addition);
    }
    return value;
}

std::int32_t dateDiff(DatePart part, DateTime start, DateTime end) {
    const CivilDate a = civilFromDays(start.days);
    const CivilDate b = civilFromDays(end.days);
    std::int64_t diff = 0;
    switch (part) {
    case DatePart::Year:
        diff = b.year - a.year;
        break;
    case DatePart::Quarter:
        // Counts quarter boundaries crossed, not elapsed quarters. 2023-12-31 to 2024-01-01 gives
        // (2024*4+0) - (2023*4+3) = 1.
        diff = (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
        break;
    case DatePart::Month:
        diff = (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
        break;
    case DatePart::DayOfYear:
    case DatePart::Day:
    case DatePart::Weekday:
        diff = std::int64_t(end.days) - start.days;
        break;
    case DatePart::Week:
        // Counts Sunday boundaries crossed. A Saturday to the following Sunday gives 1.
        diff = sundayWeek(end.days) - sundayWeek(start.days);
        break;
    case DatePart::Hour:
        // floorDiv keeps the boundaries right for instants before day zero, where plain division
        // would round toward zero.
        diff =
            floorDiv(end.totalTicks(), kTicksPerHour) - floorDiv(start.totalTicks(), kTicksPerHour);
        break;
    case DatePart::Minute:
        diff = floorDiv(end.totalTicks(), kTicksPerMinute) -
               floorDiv(start.totalTicks(), kTicksPerMinute);
        break;
    case DatePart::Second:
        diff = floorDiv(end.totalTicks(), kTicksPerSecond) -
               floorDiv(start.totalTicks(), kTicksPerSecond);
        break;
    case DatePart::Millisecond:
        diff = totalMilliseconds(end) - totalMilliseconds(start);
        break;
    }
    // The difference is computed in 64 bits so that overflow can be detected before narrowing.
    if (diff < std::numeric_limits<std::int32_t>::min() ||
        diff > std::numeric_limits<std::int32_t>::max())
        fail(535, "The datediff function resulted in an overflow. The number of dateparts "
                  "separating two date/time instances is too large. Try to use datediff with "
                  "a less precise datepart.");
    return std::int32_t(diff);
}

std::int32_t datePart(DatePart part, DateTime value) {
    const CivilDate d = civilFromDays(value.days);
    const std::int64_t ms = ticksToMilliseconds(value.ticks);
    switch (part) {
    case DatePart::Year:
        return d.year;
    case DatePart::Quarter:
        return (d.month - 1) / 3 + 1;
    case DatePart::Month:
        return d.month;
    case DatePart::DayOfYear:
        return dayOfYear(value);
    case DatePart::Day:
        return d.day;
    case DatePart::Week: {
        const auto firstOfYear = std::int32_t(daysFromCivil(d.year, 1, 1));
        // Counts from the Sunday-week that holds January 1, so January 1 is always week 1. The
        // first Sunday after it starts week 2.
        return std::int32_t(sundayWeek(value.days) - sundayWeek(firstOfYear)) + 1;
    }
    case DatePart::Weekday:
        return weekday(value.days);
    case DatePart::Hour:
        // ms is counted within the day, so hours need no modulo.
        return std::int32_t(ms / 3600000);
    case DatePart::Minute:
        return std::int32_t(ms / 60000 % 60);
    case DatePart::Second:
        return std::int32_t(ms / 1000 % 60);
    case DatePart::Millisecond:
        return std::int32_t(ms % 1000);
    }
    return 0;
}

std::string dateName(DatePart part, DateTime value) {
    if (part == DatePart::Month)
        return std::string(kMonthNames[std::size_t(datePart(part, value) - 1)]);
    if (part == DatePart::Weekday)
        return std::string(kWeekdayNames[std::size_t(datePart(part, value) - 1)]);
    return std::to_string(datePart(part, value));
}

} // namespace tsql::runtime
