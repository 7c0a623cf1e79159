// Datetime functions through a real SQLite connection: parsing as a us_english session,
// 1/300 s rounding, arithmetic, DATEADD / DATEDIFF / DATEPART / DATENAME, CONVERT styles.
#include "SqlProbe.h"

#include "runtime/DateTime.h"

#include <gtest/gtest.h>

namespace tsql::runtime::test {
namespace {

class ParseDatetime : public ValueTest {};
TEST_P(ParseDatetime, GivesStorageForm) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, ParseDatetime,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // ISO date: year-month-day whatever the DATEFORMAT.
        {"tsql_datetime('2024-03-05')", "'2024-03-05 00:00:00.000'"},
        // Unseparated yyyymmdd, with and without a time.
        {"tsql_datetime('20240305')", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime('20240305 17:30')", "'2024-03-05 17:30:00.000'"},
        {"tsql_datetime('2024-03-05 17:30')", "'2024-03-05 17:30:00.000'"},
        // ISO 8601 with T.
        {"tsql_datetime('2024-03-05T17:30:00.000')", "'2024-03-05 17:30:00.000'"},
        // The storage form itself; milliseconds round to the tick, into the next day.
        {"tsql_datetime('2024-02-29 17:30:05.125')", "'2024-02-29 17:30:05.127'"},
        {"tsql_datetime('2024-03-05 23:59:59.999')", "'2024-03-06 00:00:00.000'"},
        {"tsql_datetime(' 2024-03-05 17:30:05.120 ')", "'2024-03-05 17:30:05.120'"},
        // us_english is mdy: month first with /, - and . separators.
        {"tsql_datetime('03/05/2024')", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime('03.05.2024 17:30:00')", "'2024-03-05 17:30:00.000'"},
        {"tsql_datetime('3-5-2024')", "'2024-03-05 00:00:00.000'"},
        // Two-digit years: 00-49 are 20xx, 50-99 are 19xx (two digit year cutoff 2049).
        {"tsql_datetime('3/5/24')", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime('3/5/49')", "'2049-03-05 00:00:00.000'"},
        {"tsql_datetime('3/5/50')", "'1950-03-05 00:00:00.000'"},
        // Alphabetic month formats.
        {"tsql_datetime('Mar 5 2024')", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime('March 5, 2024 5:30PM')", "'2024-03-05 17:30:00.000'"},
        {"tsql_datetime('5 Mar 2024')", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime('mar 2024')", "'2024-03-01 00:00:00.000'"},
        // A time alone falls on 1900-01-01; AM / PM with or without a blank.
        {"tsql_datetime('17:30')", "'1900-01-01 17:30:00.000'"},
        {"tsql_datetime('5PM')", "'1900-01-01 17:00:00.000'"},
        {"tsql_datetime('12:00AM')", "'1900-01-01 00:00:00.000'"},
        {"tsql_datetime('12:30 pm')", "'1900-01-01 12:30:00.000'"},
        // An empty string converts to the base date.
        {"tsql_datetime('')", "'1900-01-01 00:00:00.000'"},
        {"tsql_datetime('  2024-03-05  ')", "'2024-03-05 00:00:00.000'"},
        // Milliseconds round to 1/300 s: .xx0, .xx3 or .xx7.
        {"tsql_datetime('2024-03-05 10:00:00.001')", "'2024-03-05 10:00:00.000'"},
        {"tsql_datetime('2024-03-05 10:00:00.002')", "'2024-03-05 10:00:00.003'"},
        {"tsql_datetime('2024-03-05 10:00:00.005')", "'2024-03-05 10:00:00.007'"},
        {"tsql_datetime('2024-03-05 10:00:00.009')", "'2024-03-05 10:00:00.010'"},
        {"tsql_datetime('2024-03-05 10:00:00.5')", "'2024-03-05 10:00:00.500'"},
        // The storage form reads back unchanged.
        {"tsql_datetime('2024-03-05 10:00:00.007')", "'2024-03-05 10:00:00.007'"},
        // .999 rounds up into the next day.
        {"tsql_datetime('2024-03-05 23:59:59.999')", "'2024-03-06 00:00:00.000'"},
        // A colon before the fraction means milliseconds: 5 ms rounds to .007.
        {"tsql_datetime('10:00:00:5')", "'1900-01-01 10:00:00.007'"},
        // A number is days since 1900-01-01, its fraction the time of day.
        {"tsql_datetime(0)", "'1900-01-01 00:00:00.000'"},
        {"tsql_datetime(1.5)", "'1900-01-02 12:00:00.000'"},
        {"tsql_datetime(-1)", "'1899-12-31 00:00:00.000'"},
        {"tsql_datetime(45354)", "'2024-03-05 00:00:00.000'"},
        // Range ends.
        {"tsql_datetime('1753-01-01')", "'1753-01-01 00:00:00.000'"},
        {"tsql_datetime('9999-12-31 23:59:59.997')", "'9999-12-31 23:59:59.997'"},
        {"tsql_datetime(NULL)", "NULL"},
        // CAST(datetime AS date).
        {"tsql_date('2024-03-05 17:30')", "'2024-03-05'"},
        // CONVERT(datetime, text, style) reads the style's field order.
        {"tsql_datetime_style('05.03.2024', 104)", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime_style('05/03/2024', 103)", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime_style('03/05/2024', 101)", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime_style('24/03/05', 11)", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime_style('20240305', 112)", "'2024-03-05 00:00:00.000'"},
        {"tsql_datetime_style('2024-03-05 17:30:45.123', 121)", "'2024-03-05 17:30:45.123'"},
        // A number is days whatever the style.
        {"tsql_datetime_style(45354.5, 104)", "'2024-03-05 12:00:00.000'"},
    }));

class DatetimeErrors : public ErrorTest {};
TEST_P(DatetimeErrors, RaiseServerError) {
    check();
}

constexpr const char* kNotADate =
    "Conversion failed when converting date and/or time from character string.";
constexpr const char* kOutOfRange = "The conversion of a varchar data type to a datetime data "
                                    "type resulted in an out-of-range value.";

INSTANTIATE_TEST_SUITE_P(
    Runtime, DatetimeErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        // Text that is no date: 241.
        {"tsql_datetime('abc')", 241, kNotADate},
        {"tsql_datetime('2024-03-05 25:00')", 241, kNotADate},
        {"tsql_datetime('2024-03-05T')", 241, kNotADate},
        // The storage form with a field out of its range, or one character off it.
        {"tsql_datetime('2024-03-05 24:00:00.000')", 241, kNotADate},
        {"tsql_datetime('2024-03-05 23:60:00.000')", 241, kNotADate},
        {"tsql_datetime('2024-03-05 23:00:60.000')", 241, kNotADate},
        {"tsql_datetime('2024-03-05 23:00:00,000')", 241, kNotADate},
        {"tsql_datetime('2024-03-05 23:00:0x.000')", 241, kNotADate},
        {"tsql_datetime('3/5')", 241, kNotADate},
        // datetime keeps at most three fractional digits.
        {"tsql_datetime('10:00:00.1234')", 241, kNotADate},
        // A well-formed date outside the calendar or the range: 242.
        {"tsql_datetime('2024-13-01')", 242, kOutOfRange},
        {"tsql_datetime('2023-02-29')", 242, kOutOfRange},
        {"tsql_datetime('2023-02-29 10:00:00.000')", 242, kOutOfRange},
        {"tsql_datetime('2023-00-10 10:00:00.000')", 242, kOutOfRange},
        {"tsql_datetime('1752-12-31 23:59:59.997')", 242, kOutOfRange},
        {"tsql_datetime('1752-12-31')", 242, kOutOfRange},
        {"tsql_datetime('9999-12-31 23:59:59.999')", 242, kOutOfRange},
        {"tsql_datetime_style('x', 104)", 241, kNotADate},
        // A number out of range: arithmetic overflow.
        {"tsql_datetime(3000000)", 8115,
         "Arithmetic overflow error converting expression to data type datetime."},
        {"tsql_datetime_style('2024', 7)", 9809,
         "The style 7 is not supported for conversions from varchar to datetime."},
        {"tsql_datetime_text('2024-03-05', 999)", 281,
         "999 is not a valid style number when converting from datetime to a character "
         "string."},
        {"tsql_datetime_add('9999-12-31', 1)", 517,
         "Adding a value to a 'datetime' column caused an overflow."},
        {"tsql_dateadd('yy', 8000, '2024-01-01')", 517,
         "Adding a value to a 'datetime' column caused an overflow."},
        {"tsql_dateadd('xx', 1, '2024-01-01')", 155, "'xx' is not a recognized dateadd option."},
        {"tsql_datediff('fortnight', 0, 1)", 155,
         "'fortnight' is not a recognized datediff option."},
        {"tsql_datediff('ms', '1900-01-01', '2024-01-01')", 535,
         "The datediff function resulted in an overflow. The number of dateparts separating "
         "two date/time instances is too large. Try to use datediff with a less precise "
         "datepart."},
    }));

class DateArithmetic : public ValueTest {};
TEST_P(DateArithmetic, MatchesServer) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, DateArithmetic,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // datetime + n adds days; fractions are parts of a day.
        {"tsql_datetime_add('2024-03-05 17:30', 1)", "'2024-03-06 17:30:00.000'"},
        {"tsql_datetime_add('2024-03-05 17:30', -1.5)", "'2024-03-04 05:30:00.000'"},
        {"tsql_datetime_float('1900-01-02 12:00')", "1.5"},
        // DATEADD month keeps the day, clamped to the end of the month.
        {"tsql_dateadd('month', 1, '2024-01-31')", "'2024-02-29 00:00:00.000'"},
        {"tsql_dateadd('YEAR', 1, '2024-02-29')", "'2025-02-28 00:00:00.000'"},
        {"tsql_dateadd('qq', -1, '2024-05-31 08:00')", "'2024-02-29 08:00:00.000'"},
        {"tsql_dateadd('wk', 2, '2024-03-05')", "'2024-03-19 00:00:00.000'"},
        {"tsql_dateadd('dd', -5, '2024-03-05')", "'2024-02-29 00:00:00.000'"},
        {"tsql_dateadd('hh', 25, '2024-03-05')", "'2024-03-06 01:00:00.000'"},
        {"tsql_dateadd('mi', 90, '2024-03-05 23:00')", "'2024-03-06 00:30:00.000'"},
        {"tsql_dateadd('s', -1, '2024-03-05')", "'2024-03-04 23:59:59.000'"},
        // DATEADD(ms) rounds to ticks again: 1 ms is lost, 2 ms become .003.
        {"tsql_dateadd('ms', 1, '2024-03-05')", "'2024-03-05 00:00:00.000'"},
        {"tsql_dateadd('ms', 2, '2024-03-05')", "'2024-03-05 00:00:00.003'"},
        // The number is truncated to an integer.
        {"tsql_dateadd('day', 1.9, '2024-03-05')", "'2024-03-06 00:00:00.000'"},
        // DATEDIFF counts boundaries crossed, not elapsed time.
        {"tsql_datediff('day', '2024-03-05 23:59', '2024-03-06 00:01')", "1"},
        {"tsql_datediff('minute', '2024-03-05 23:59', '2024-03-06 00:01')", "2"},
        {"tsql_datediff('hour', '10:59:59', '11:00:00')", "1"},
        {"tsql_datediff('second', '10:00:00.997', '10:00:01.000')", "1"},
        {"tsql_datediff('month', '2024-01-31', '2024-02-01')", "1"},
        {"tsql_datediff('year', '2024-12-31 23:59', '2025-01-01')", "1"},
        {"tsql_datediff('quarter', '2024-03-31', '2024-04-01')", "1"},
        {"tsql_datediff('dayofyear', '2024-01-01', '2024-03-05')", "64"},
        {"tsql_datediff('day', '2024-03-06', '2024-03-05 23:00')", "-1"},
        {"tsql_datediff('ms', '10:00:00.000', '10:00:01.003')", "1003"},
        // week counts Sundays crossed: Saturday to Sunday is 1, Sunday to Saturday 0.
        {"tsql_datediff('week', '2024-03-09', '2024-03-10')", "1"},
        {"tsql_datediff('ww', '2024-03-10', '2024-03-16')", "0"},
        {"tsql_datediff('day', NULL, '2024-03-16')", "NULL"},
        // DATEPART / YEAR / MONTH / DAY; 2024-03-05 is a Tuesday (weekday 3 with DATEFIRST 7).
        {"tsql_datepart('year', '2024-03-05 17:30:45.123')", "2024"},
        {"tsql_datepart('month', '2024-03-05')", "3"},
        {"tsql_datepart('day', '2024-03-05')", "5"},
        {"tsql_datepart('q', '2024-03-05')", "1"},
        {"tsql_datepart('dy', '2024-03-05')", "65"},
        {"tsql_datepart('dw', '2024-03-05')", "3"},
        {"tsql_datepart('weekday', '2024-03-10')", "1"},
        {"tsql_datepart('week', '2024-03-05')", "10"},
        {"tsql_datepart('week', '2024-01-06')", "1"},
        {"tsql_datepart('week', '2024-01-07')", "2"},
        {"tsql_datepart('hour', '2024-03-05 17:30:45.123')", "17"},
        {"tsql_datepart('mi', '2024-03-05 17:30:45.123')", "30"},
        {"tsql_datepart('ss', '2024-03-05 17:30:45.123')", "45"},
        {"tsql_datepart('ms', '2024-03-05 17:30:45.123')", "123"},
        // DATENAME in us_english.
        {"tsql_datename('month', '2024-03-05')", "'March'"},
        {"tsql_datename('weekday', '2024-03-05')", "'Tuesday'"},
        {"tsql_datename('dw', '2024-03-10')", "'Sunday'"},
        {"tsql_datename('year', '2024-03-05')", "'2024'"},
    }));

class DatetimeToText : public ValueTest {};
TEST_P(DatetimeToText, FollowsStyle) {
    check();
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, DatetimeToText,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // No style: 'mon dd yyyy hh:miAM', day and hour padded with a blank.
        {"tsql_datetime_text('2024-03-05 17:30:45.123', NULL)", "'Mar  5 2024  5:30PM'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 0)", "'Mar  5 2024  5:30PM'"},
        {"tsql_datetime_text('2024-11-15 09:05', 100)", "'Nov 15 2024  9:05AM'"},
        {"tsql_datetime_text('2024-11-15 00:05', NULL)", "'Nov 15 2024 12:05AM'"},
        {"tsql_datetime_text('2024-11-15 12:00', NULL)", "'Nov 15 2024 12:00PM'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 1)", "'03/05/24'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 101)", "'03/05/2024'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 8)", "'17:30:45'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 108)", "'17:30:45'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 112)", "'20240305'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 120)", "'2024-03-05 17:30:45'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 121)", "'2024-03-05 17:30:45.123'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 103)", "'05/03/2024'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 104)", "'05.03.2024'"},
        {"tsql_datetime_text('2024-03-05 17:30:45.123', 126)", "'2024-03-05T17:30:45.123'"},
        // 126 leaves out the milliseconds when they are zero.
        {"tsql_datetime_text('2024-03-05 17:30:45', 126)", "'2024-03-05T17:30:45'"},
        {"tsql_datetime_text(NULL, 104)", "NULL"},
    }));

// Every storage form reads back as the same datetime, over the whole range and for every
// tick of a second, and the fields are the calendar's.
TEST(StorageForm, RoundTripsOverTheRange) {
    for (std::int32_t days = kMinDays; days <= kMaxDays; days += 97) {
        const DateTime value{days,
                             std::int32_t(std::int64_t(days - kMinDays) * 7919 % kTicksPerDay)};
        ASSERT_EQ(parseDateTime(formatStorage(value)), value) << formatStorage(value);
    }
    for (std::int32_t tick = 0; tick < 300; ++tick) {
        const DateTime value{45354, 3600 * 300 + tick};
        ASSERT_EQ(parseDateTime(formatStorage(value)), value) << formatStorage(value);
    }
    EXPECT_EQ(formatStorage(DateTime{kMinDays, 0}), "1753-01-01 00:00:00.000");
    EXPECT_EQ(formatStorage(DateTime{kMaxDays, std::int32_t(kTicksPerDay - 1)}),
              "9999-12-31 23:59:59.997");
    EXPECT_EQ(formatStorage(DateTime{59, 0}), "1900-03-01 00:00:00.000"); // 1900 is no leap year
    EXPECT_EQ(formatStorage(DateTime{36583, 0}), "2000-02-29 00:00:00.000");
}

// GETDATE answers the injected clock's local time, rounded to ticks.
TEST(Getdate, ReadsInjectedClockRoundedToTicks) {
    using namespace std::chrono;
    int calls = 0;
    const auto base = sys_days(year(2024) / 3 / 5) + hours(17) + minutes(30) + seconds(45);
    SqlProbe probe([&] { return base + milliseconds(125 + 1000 * calls++); });
    EXPECT_EQ(probe.eval("tsql_getdate()").value, "'2024-03-05 17:30:45.127'");
    EXPECT_EQ(probe.eval("tsql_getdate()").value, "'2024-03-05 17:30:46.127'");
}

// Without an injected clock GETDATE reads the machine's local time.
TEST(Getdate, WithoutClockReadsMachineTime) {
    SqlProbe probe;
    const Outcome now = probe.eval("tsql_datediff('minute', tsql_getdate(), "
                                   "datetime('now', 'localtime'))");
    EXPECT_EQ(now.errorMessage, "");
    EXPECT_LE(std::abs(std::stoi(now.value)), 1);
}

// The C++ conversions the engine calls at translation time agree with the functions.
TEST(TranslationTime, ConversionsGiveStorageForm) {
    EXPECT_EQ(datetimeFromText("03/05/2024 5:30PM"), "2024-03-05 17:30:00.000");
    EXPECT_EQ(datetimeFromText("05.03.2024", 104), "2024-03-05 00:00:00.000");
    EXPECT_EQ(datetimeFromDays(45354.75), "2024-03-05 18:00:00.000");
    try {
        datetimeFromText("not a date");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), 241);
        EXPECT_EQ(error.level(), 16);
    }
}

} // namespace
} // namespace tsql::runtime::test
