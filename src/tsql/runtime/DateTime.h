// SQL Server's datetime model: whole days since 1900-01-01 and 1/300-second ticks within the
// day, rounded on every conversion. Parsing follows a us_english session (DATEFORMAT mdy).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsql::runtime {

inline constexpr std::int64_t kTicksPerSecond = 300;
inline constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
inline constexpr std::int32_t kMinDays = -53690;  // 1753-01-01
inline constexpr std::int32_t kMaxDays = 2958463; // 9999-12-31

struct DateTime {
    std::int32_t days = 0;  //!< days since 1900-01-01, kMinDays..kMaxDays
    std::int32_t ticks = 0; //!< 1/300 s since midnight, 0..kTicksPerDay-1

    std::int64_t totalTicks() const { return days * kTicksPerDay + ticks; }
    bool operator==(const DateTime&) const = default;
};

struct CivilDate {
    int year = 1900;
    int month = 1; //!< 1..12
    int day = 1;   //!< 1..31
};

//! Which field comes first in a date written with separators ('03/05/2024').
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

CivilDate civilFromDays(std::int32_t days);
std::int64_t daysFromCivil(int year, int month, int day);
int daysInMonth(int year, int month);
//! Milliseconds shown for a tick count: 1 -> 3, 2 -> 7, 3 -> 10.
std::int64_t ticksToMilliseconds(std::int64_t ticks);
//! Ticks nearest to a count of milliseconds: 1 -> 0, 2 -> 1, 5 -> 2, 9 -> 3.
std::int64_t millisecondsToTicks(std::int64_t milliseconds);

//! What left the datetime range, which decides SQL Server's error.
enum class RangeError {
    TextConversion, //!< 242: text converted to datetime
    Addition,       //!< 517: DATEADD, datetime + days
    Arithmetic      //!< 8115: a number converted to datetime
};

[[noreturn]] void raiseRangeError(RangeError kind);

//! A datetime from ticks since 1900-01-01; throws `onOverflow`'s error when the result leaves
//! the datetime range.
DateTime dateTimeFromTotalTicks(std::int64_t ticks, RangeError onOverflow);

//! Parses text as a us_english session does (see tsql_datetime in Runtime.h); throws 241 for
//! text that is no date, 242 for a date outside the calendar or the range.
DateTime parseDateTime(std::string_view text, DateOrder order = DateOrder::MonthDayYear);

//! CAST(days AS datetime); throws 8115 when out of range.
DateTime dateTimeFromDays(double days);
double dateTimeToDays(DateTime value);

DateTime dateTimeFromClock(std::chrono::sys_time<std::chrono::milliseconds> localNow);

//! CAST(value AS smalldatetime): the nearest minute, 29.998 seconds or less rounding down.
DateTime roundToMinute(DateTime value);

//! "YYYY-MM-DD hh:mm:ss.mmm"
std::string formatStorage(DateTime value);
//! "YYYY-MM-DD"
std::string formatDate(DateTime value);
//! CONVERT(varchar, value, style); style 0 / 100 is the default 'Mar  5 2024  5:30PM'.
//! Throws 281 for a style not supported.
std::string formatStyle(DateTime value, int style);
//! The date order CONVERT(datetime, text, style) reads; throws 9809 for other styles.
DateOrder dateOrderOfStyle(int style);

} // namespace tsql::runtime
