/*
 * Converts between text, numbers, the clock and the DateTime pair of whole days since 1900-01-01
 * and 1/300-second ticks. Parsing first tries the fixed storage form in one pass, then trims the
 * text and runs a Scanner through readDate and readTimePart. Those fill a Fields record, which
 * validated checks against the calendar and the range before rounding its milliseconds to ticks.
 * Formatting breaks a value into Parts and then fills the storage template in place, expands a
 * style pattern, or writes the default month-name form. Every overflow goes through
 * raiseRangeError, whose RangeError picks the server error number.
 */
#include "runtime/DateTime.h"

#include "runtime/Ascii.h"
#include "runtime/Errors.h"

#include <array>
#include <cmath>
#include <optional>

namespace tsql::runtime {

namespace {

constexpr std::int64_t k1900InUnixDays = -25567; // 1900-01-01 as days since 1970-01-01
// Used only by dateTimeFromClock, to split a clock reading into whole days and a remainder.
constexpr std::int64_t kMillisecondsPerDay = 86400000;

// Lower-case full names, with index 0 for January. monthFromName matches against them, and
// formatDefault capitalises their first three letters.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// Division that rounds toward negative infinity, unlike C++ truncation: floorDiv(-7, 2) is -4
// where -7 / 2 is -3. The day splits below rely on this for instants before their epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Error 241 is for text that is not a date at all; calendar and range errors come from validated
// as 242 instead.
[[noreturn]] void notADate() {
    fail(241, "Conversion failed when converting date and/or time from character string.");
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A run of digits read from the text.
struct Number {
    int value = 0;
    int digits = 0;
};

// Reads the text left to right; every read either consumes what it matched or nothing.
class Scanner {
public:
    // Holds only a view, so the text must outlive the scanner; parseDateTime keeps both alive for
    // the whole parse.
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++pos_;
    }
    bool accept(char c) {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    // A run of at most maxDigits digits; nothing when there is none or it is longer.
    std::optional<Number> number(int maxDigits = 9) {
        // Example with maxDigits 4 on '12345': four digits are read, the fifth is still a digit,
        // so the position returns to the start and nothing is returned. The default of nine keeps
        // the value within an int.
        const auto start = pos_;
        Number n;
        while (isAsciiDigit(peek()) && n.digits < maxDigits) {
            n.value = n.value * 10 + (peek() - '0');
            ++n.digits;
            ++pos_;
        }
        if (n.digits == 0 || isAsciiDigit(peek())) {
            pos_ = start;
            return std::nullopt;
        }
        return n;
    }
    // Reads letters only and lower-cases them, so month names and AM/PM compare without regard to
    // case. It returns an empty string and consumes nothing when no letter is next.
    std::string word() {
        std::string w;
        while (isAsciiLetter(peek()))
            w += lowerAscii(text_[pos_++]);
        return w;
    }
    // position and rewind let callers look ahead and then undo the read, as startsMeridiem and
    // readDate do.
    std::size_t position() const { return pos_; }
    void rewind(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Returns 1..12 for a full month name or its exact three-letter prefix, and 0 otherwise: 'mar' and
// 'march' give 3, while 'marc' and 'sept' give 0.
int monthFromName(const std::string& word) {
    for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
        const auto name = kMonthNames[i];
        if (word == name || (word.size() == 3 && name.substr(0, 3) == word))
            return int(i) + 1;
    }
    return 0;
}

// Two-digit years pivot at 50: 24 becomes 2024, 50 becomes 1950, and a single digit 5 becomes
// 2005. A three-digit year is not a date.
int fullYear(const Number& year) {
    if (year.digits <= 2)
        return year.value < 50 ? 2000 + year.value : 1900 + year.value;
    if (year.digits != 4)
        notADate();
    return year.value;
}

// The date fields as written, before validation.
struct Fields {
    // Defaults are 1900-01-01 at midnight, so text with only a time, or with nothing, yields that
    // day.
    int year = 1900;
    int month = 1;
    int day = 1;
    std::int64_t milliseconds = 0;
};

// 'Mar 5 2024', 'March 5, 2024', 'Mar 2024'.
void readMonthNameFirst(Scanner& s, Fields& f) {
    f.month = monthFromName(s.word());
    if (f.month == 0)
        notADate();
    s.skipBlanks();
    const auto first = s.number(4);
    if (!first)
        notADate();
    s.skipBlanks();
    const bool comma = s.accept(',');
    s.skipBlanks();
    // A four-digit number with no comma and no digit after it is the year alone, as in 'Mar 2024',
    // which means the first of the month.
    if (first->digits == 4 && !comma && !isAsciiDigit(s.peek())) {
        f.year = first->value;
        f.day = 1;
        return;
    }
    const auto year = s.number(4);
    // Otherwise the first number is the day and may have at most two digits: 'Mar 5 2024' gives
    // day 5 and year 2024.
    if (!year || first->digits > 2)
        notADate();
    f.day = first->value;
    f.year = fullYear(*year);
}

// '5 Mar 2024', '5 March, 2024'.
void readDayThenMonthName(Scanner& s, Fields& f, const Number& day) {
    s.skipBlanks();
    f.month = monthFromName(s.word());
    // The day came from readDate's read of up to nine digits, so its length is checked here.
    if (f.month == 0 || day.digits > 2)
        notADate();
    s.skipBlanks();
    // The comma before the year is optional: '5 March, 2024' and '5 March 2024' read the same.
    s.accept(',');
    s.skipBlanks();
    const auto year = s.number(4);
    if (!year)
        notADate();
    f.day = day.value;
    f.year = fullYear(*year);
}

// '03/05/2024', '2024-03-05', '03.05.24': three numbers with one separator kind.
void readSeparatedDate(Scanner& s, Fields& f, const Number& first, DateOrder order) {
    // The separator found after the first number must also follow the second one, so '03/05-2024'
    // is not a date.
    const char separator = s.peek();
    s.accept(separator);
    const auto second = s.number(4);
    if (!second || !s.accept(separator))
        notADate();
    const auto third = s.number(4);
    if (!third)
        notADate();
    // A four-digit first number forces year-month-day whatever the session order, so '2024-03-05'
    // is 5 March 2024 even under DayMonthYear.
    if (first.digits == 4)
        order = DateOrder::YearMonthDay;
    // Starts from month-day-year, so '03.05.24' gives month 3, day 5 and year 2024. DayMonthYear
    // swaps month and day, and YearMonthDay takes the fields in the order written.
    const Number* year = &*third;
    const Number* month = &first;
    const Number* day = &*second;
    if (order == DateOrder::DayMonthYear)
        std::swap(month, day);
    else if (order == DateOrder::YearMonthDay) {
        year = &first;
        month = &*second;
        day = &*third;
    }
    // Only digit counts are checked here. A month of 13 or day 31 in April reaches validated and
    // fails there with 242.
    if (month->digits > 2 || day->digits > 2)
        notADate();
    f.year = fullYear(*year);
    f.month = month->value;
    f.day = day->value;
}

// 'yyyymmdd' or 'yymmdd' written as one number.
void readUnseparatedDate(Fields& f, const Number& n) {
    // Eight digits split as yyyymmdd and six as yymmdd: 20240305 gives 2024-03-05, and 240305
    // gives year 24, which fullYear turns into 2024.
    const int yearDigits = n.digits == 8 ? 4 : 2;
    f.day = n.value % 100;
    f.month = n.value / 100 % 100;
    f.year = fullYear(Number{n.value / 10000, yearDigits});
}

// 'hh[:mi[:ss[.fff|:fff]]][ ][AM|PM]' or 'hh AM'; the hour is already read.
void readTime(Scanner& s, Fields& f, const Number& hour) {
    if (hour.digits > 2)
        notADate();
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    if (s.accept(':')) {
        const auto m = s.number(2);
        if (!m)
            notADate();
        minute = m->value;
        if (s.accept(':')) {
            const auto sec = s.number(2);
            if (!sec)
                notADate();
            second = sec->value;
            // A point starts a fraction of a second, scaled to milliseconds: '.5' is 500, '.12' is
            // 120 and '.123' is 123. A bare point means zero. Four or more digits fail, because
            // number(3) refuses them while another digit follows.
            if (s.accept('.')) {
                const auto fraction = s.number(3);
                if (!fraction && isAsciiDigit(s.peek()))
                    notADate();
                if (fraction)
                    milliseconds = fraction->value * (fraction->digits == 1   ? 100
                                                      : fraction->digits == 2 ? 10
                                                                              : 1);
            } else if (s.accept(':')) {
                // After a colon the digits are a plain millisecond count, so ':5' is 5
                // milliseconds, not 500.
                const auto ms = s.number(3);
                if (!ms)
                    notADate();
                milliseconds = ms->value;
            }
        }
    }
    // Blanks may come before AM or PM, as in '5:30 PM'. If the word after them is anything else,
    // the scanner goes back to just after the blanks and the caller decides.
    s.skipBlanks();
    int h = hour.value;
    const auto mark = s.position();
    const std::string meridiem = s.word();
    if (meridiem == "am" || meridiem == "pm") {
        if (h > 12)
            notADate();
        // Converts the 12-hour clock to 24 hours: 12 AM becomes 0, 12 PM stays 12, and 5 PM
        // becomes 17. Hours above 12 with a marker were refused just before this.
        h = h % 12 + (meridiem == "pm" ? 12 : 0);
    } else {
        s.rewind(mark);
    }
    if (h > 23 || minute > 59 || second > 59)
        notADate();
    // Milliseconds of the day, not yet rounded; validated turns them into ticks.
    f.milliseconds = ((h * 60 + minute) * 60 + second) * 1000LL + milliseconds;
}

// A colon directly after a number marks that number as an hour rather than part of a date.
bool startsTime(const Scanner& s) {
    return s.peek() == ':';
}

// Looks past blanks for AM or PM without consuming anything, so '5 PM' is a time while '5 Mar' is
// not.
bool startsMeridiem(Scanner& s) {
    const auto mark = s.position();
    s.skipBlanks();
    const std::string w = s.word();
    s.rewind(mark);
    return w == "am" || w == "pm";
}

// Reads the date part, if any; leaves the scanner at the time part.
void readDate(Scanner& s, Fields& f, DateOrder order) {
    // A leading letter can only start a month name.
    if (isAsciiLetter(s.peek())) {
        readMonthNameFirst(s, f);
        return;
    }
    const auto mark = s.position();
    // Reads up to nine digits, so the unseparated six- and eight-digit forms come in whole.
    const auto first = s.number();
    if (!first)
        notADate();
    // A number followed by a colon or AM/PM is an hour. The date stays at its 1900-01-01 default
    // and the scanner is put back for readTimePart, so '5:30' means 1900-01-01 05:30.
    if (startsTime(s) || startsMeridiem(s)) {
        s.rewind(mark);
        return;
    }
    const char next = s.peek();
    if (next == '/' || next == '-' || next == '.') {
        readSeparatedDate(s, f, *first, order);
        return;
    }
    if (first->digits == 8 || first->digits == 6) {
        readUnseparatedDate(f, *first);
        return;
    }
    // Four digits on their own, or followed by blanks and a time, are a year: '2024' gives
    // 2024-01-01, and '2024 10:00' also sets the time. If a letter follows the blanks, control
    // falls through to the day-then-month form, where four digits fail as a day.
    if (first->digits == 4 && (s.atEnd() || next == ' ')) {
        s.skipBlanks();
        if (s.atEnd() || isAsciiDigit(s.peek())) {
            f.year = first->value;
            return;
        }
    }
    // A blank or letter after the number means a month name follows, as in '5 Mar 2024' or
    // '5Mar2024'.
    if (next == ' ' || isAsciiLetter(next)) {
        readDayThenMonthName(s, f, *first);
        return;
    }
    notADate();
}

// The hour has at most two digits and must be followed by a colon or AM/PM, so a bare trailing
// number such as '2024-03-05 10' is not a date.
void readTimePart(Scanner& s, Fields& f) {
    const auto hour = s.number(2);
    if (!hour)
        notADate();
    if (!startsTime(s) && !startsMeridiem(s))
        notADate();
    readTime(s, f, *hour);
}

// Years outside 1753..9999 and impossible days such as 2023-02-29 give 242 before any ticks are
// computed. Carry example: 23:59:59.999 is 86399999 ms, which rounds to 25920000 ticks, a whole
// day, so the result is the next midnight; on 9999-12-31 that leaves the range.
DateTime validated(const Fields& f) {
    if (f.year < 1753 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > daysInMonth(f.year, f.month))
        raiseRangeError(RangeError::TextConversion);
    // Rounding the milliseconds may carry into the next day, and past the last one.
    return dateTimeFromTotalTicks(daysFromCivil(f.year, f.month, f.day) * kTicksPerDay +
                                      millisecondsToTicks(f.milliseconds),
                                  RangeError::TextConversion);
}

// The storage form 'yyyy-mm-dd hh:mi:ss.fff' of every stored and computed datetime: its
// digits as zeros, its separators as they are.
constexpr std::string_view kStorageForm = "0000-00-00 00:00:00.000";

// The storage form read in one pass; nothing when the text has another form or a field out of
// its range, which the general reading then reports.
std::optional<Fields> storageFields(std::string_view text) {
    // Any other length, including text with blanks around it, goes to the general reading.
    if (text.size() != kStorageForm.size())
        return std::nullopt;
    std::array<int, 7> values{};
    std::size_t field = 0;
    // Each non-zero template character is a separator: the text must match it exactly, and it
    // moves on to the next of the seven fields. Each zero position must hold a digit, which is
    // added to the current field.
    for (std::size_t i = 0; i < kStorageForm.size(); ++i) {
        if (kStorageForm[i] != '0') {
            if (text[i] != kStorageForm[i])
                return std::nullopt;
            ++field;
        } else if (isAsciiDigit(text[i])) {
            values[field] = values[field] * 10 + (text[i] - '0');
        } else {
            return std::nullopt;
        }
    }
    const auto [year, month, day, hour, minute, second, millisecond] = values;
    // Only the time fields are checked here; year, month and day go through validated like any
    // other reading.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    Fields f;
    f.year = year;
    f.month = month;
    f.day = day;
    f.milliseconds = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return f;
}

// Removes blanks and tabs at both ends only. Other whitespace stays, and the scanner then rejects
// it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Writes the most significant digit first, left-padded with `pad` up to `width`; a longer value is
// written whole. Day 5 with width 2 and pad ' ' gives ' 5'.
void appendDigits(std::string& out, std::int64_t value, int width, char pad = '0') {
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        out += pad;
    while (n > 0)
        out += buffer[--n];
}

// Writes the last `width` decimal digits of `value` at `out`.
void writeDigits(char* out, int value, int width) {
    // Fills a fixed slot from the right, so formatStorage can overwrite the template's zeros in
    // place.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}

// The broken-down fields of a datetime, for formatting.
struct Parts {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Ticks become displayed milliseconds first and are then split. The last tick of a day, 25919999,
// gives 86399997 ms, which is 23:59:59.997.
Parts partsOf(DateTime value) {
    Parts p;
    p.date = civilFromDays(value.days);
    std::int64_t ms = ticksToMilliseconds(value.ticks);
    p.millisecond = int(ms % 1000);
    ms /= 1000;
    p.second = int(ms % 60);
    p.minute = int(ms / 60 % 60);
    p.hour = int(ms / 3600);
    return p;
}

// Style patterns: Y year of four digits, y of two, M month, D day, h hour, n minute,
// s second, f milliseconds; anything else is copied.
struct Style {
    int number;
    std::string_view pattern;
    // The order that dateOrderOfStyle hands to parseDateTime for text in this style.
    DateOrder order;
};

// Styles 1 to 12 use the two-digit year y, and their twins 100 higher use the four-digit Y. Styles
// 8, 20 and 21 are identical to their twins, and 23 and 126 have no twin.
constexpr std::array<Style, 24> kStyles = {{
    {1, "M/D/y", DateOrder::MonthDayYear},          {101, "M/D/Y", DateOrder::MonthDayYear},
    {2, "y.M.D", DateOrder::YearMonthDay},          {102, "Y.M.D", DateOrder::YearMonthDay},
    {3, "D/M/y", DateOrder::DayMonthYear},          {103, "D/M/Y", DateOrder::DayMonthYear},
    {4, "D.M.y", DateOrder::DayMonthYear},          {104, "D.M.Y", DateOrder::DayMonthYear},
    {5, "D-M-y", DateOrder::DayMonthYear},          {105, "D-M-Y", DateOrder::DayMonthYear},
    {8, "h:n:s", DateOrder::MonthDayYear},          {108, "h:n:s", DateOrder::MonthDayYear},
    {10, "M-D-y", DateOrder::MonthDayYear},         {110, "M-D-Y", DateOrder::MonthDayYear},
    {11, "y/M/D", DateOrder::YearMonthDay},         {111, "Y/M/D", DateOrder::YearMonthDay},
    {12, "yMD", DateOrder::MonthDayYear},           {112, "YMD", DateOrder::MonthDayYear},
    {20, "Y-M-D h:n:s", DateOrder::MonthDayYear},   {120, "Y-M-D h:n:s", DateOrder::MonthDayYear},
    {21, "Y-M-D h:n:s.f", DateOrder::MonthDayYear}, {121, "Y-M-D h:n:s.f", DateOrder::MonthDayYear},
    {23, "Y-M-D", DateOrder::MonthDayYear},         {126, "Y-M-DTh:n:s", DateOrder::MonthDayYear},
}};

// A linear search of the table. It returns null for any style not listed, and each caller turns
// that into its own error.
const Style* findStyle(int number) {
    for (const auto& style : kStyles)
        if (style.number == number)
            return &style;
    return nullptr;
}

// Reserves a little beyond the pattern length, because Y and f write more characters than they
// take up in the pattern.
std::string formatPattern(const Parts& p, std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 8);
    for (const char c : pattern) {
        switch (c) {
        case 'Y':
            appendDigits(out, p.date.year, 4);
            break;
        case 'y':
            appendDigits(out, p.date.year % 100, 2);
            break;
        case 'M':
            appendDigits(out, p.date.month, 2);
            break;
        case 'D':
            appendDigits(out, p.date.day, 2);
            break;
        case 'h':
            appendDigits(out, p.hour, 2);
            break;
        case 'n':
            appendDigits(out, p.minute, 2);
            break;
        case 's':
            appendDigits(out, p.second, 2);
            break;
        case 'f':
            appendDigits(out, p.millisecond, 3);
            break;
        default:
            out += c;
        }
    }
    return out;
}

// 'Mar  5 2024  5:30PM'
std::string formatDefault(const Parts& p) {
    // Capitalises the first letter of the lower-case name and keeps three letters. Day and hour
    // are padded with blanks, minutes with zeros. 17:30 on 2024-03-05 gives 'Mar  5 2024  5:30PM',
    // and midnight shows hour 12 with AM.
    const auto month = kMonthNames[std::size_t(p.date.month - 1)];
    std::string out;
    out += char(month[0] - 'a' + 'A');
    out += month.substr(1, 2);
    out += ' ';
    appendDigits(out, p.date.day, 2, ' ');
    out += ' ';
    appendDigits(out, p.date.year, 4);
    out += ' ';
    appendDigits(out, p.hour % 12 == 0 ? 12 : p.hour % 12, 2, ' ');
    out += ':';
    appendDigits(out, p.minute, 2);
    out += p.hour < 12 ? "AM" : "PM";
    return out;
}

} // namespace

// Moves the count from 1900-01-01 to days since 1970-01-01, then to days since 0000-03-01, where
// each year runs March to February so the leap day ends the year. Example: days 0 gives z 693901,
// era 4, day of era 109513, year of era 299, day of year 306 and mp 10, hence 1 January of 299 +
// 1600 + 1 = 1900.
CivilDate civilFromDays(std::int32_t days) {
    // Civil-from-days over 400-year eras, counted from 0000-03-01.
    const std::int64_t z = days + k1900InUnixDays + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilDate d;
    d.day = int(doy - (153 * mp + 2) / 5 + 1);
    d.month = int(mp < 10 ? mp + 3 : mp - 9);
    d.year = int(yoe + era * 400 + (d.month <= 2));
    return d;
}

// Inverse of civilFromDays. January and February count as months 10 and 11 of the previous year,
// whole eras of 146097 days are added, and the result is shifted back to the 1900 base; 1900-01-01
// gives 0.
std::int64_t daysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - k1900InUnixDays;
}

// Uses the Gregorian leap rule: 2000 and 2024 have a 29-day February and 1900 does not. month must
// be 1..12 to index the table.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[std::size_t(month - 1)];
}

// Adding 1 before dividing rounds the shown milliseconds to the nearest: 299 ticks is 996.67 ms
// and shows as 997.
std::int64_t ticksToMilliseconds(std::int64_t ticks) {
    return floorDiv(ticks * 10 + 1, 3);
}

// Rounds to the nearest tick, with halves rounding up. 999 ms gives 300 ticks, a whole second,
// which callers carry through the total tick count.
std::int64_t millisecondsToTicks(std::int64_t milliseconds) {
    return floorDiv(milliseconds * 3 + 5, 10);
}

// Every case except Arithmetic throws inside fail, so only Arithmetic reaches the final 8115.
void raiseRangeError(RangeError kind) {
    switch (kind) {
    case RangeError::TextConversion:
        fail(242, "The conversion of a varchar data type to a datetime data type resulted in an "
                  "out-of-range value.");
    case RangeError::Addition:
        fail(517, "Adding a value to a 'datetime' column caused an overflow.");
    case RangeError::Arithmetic:
        break;
    }
    fail(8115, "Arithmetic overflow error converting expression to data type datetime.");
}

// Flooring keeps the ticks within the day non-negative: -1 total ticks gives day -1 and 25919999
// ticks, the last tick of 1899-12-31.
DateTime dateTimeFromTotalTicks(std::int64_t ticks, RangeError onOverflow) {
    const std::int64_t days = floorDiv(ticks, kTicksPerDay);
    if (days < kMinDays || days > kMaxDays)
        raiseRangeError(onOverflow);
    return DateTime{std::int32_t(days), std::int32_t(ticks - days * kTicksPerDay)};
}

// Text in the exact storage form skips trimming and scanning. Otherwise the date part is optional,
// a 'T' right after it requires a time, blanks may separate the parts, and anything left over is
// not a date. Empty or blank text yields 1900-01-01 at midnight.
DateTime parseDateTime(std::string_view text, DateOrder order) {
    if (const auto fields = storageFields(text))
        return validated(*fields);
    text = trimmed(text);
    Fields fields;
    Scanner s(text);
    if (!s.atEnd())
        readDate(s, fields, order);
    const bool isoTime = s.accept('T');
    s.skipBlanks();
    if (!s.atEnd())
        readTimePart(s, fields);
    else if (isoTime)
        notADate();
    s.skipBlanks();
    if (!s.atEnd())
        notADate();
    return validated(fields);
}

// Takes whole days plus a fraction of a day and rounds to the nearest tick, so 1.5 gives
// 1900-01-02 12:00. The bound rejects NaN, for which the comparison is false, and values too large
// to cast to a 64-bit integer; dateTimeFromTotalTicks then checks the datetime range.
DateTime dateTimeFromDays(double days) {
    const double ticks = std::round(days * double(kTicksPerDay));
    if (!(std::fabs(ticks) < 1e17))
        raiseRangeError(RangeError::Arithmetic);
    return dateTimeFromTotalTicks(std::int64_t(ticks), RangeError::Arithmetic);
}

// Inverse of dateTimeFromDays up to tick rounding: 1899-12-31 18:00 is day -1 plus 0.75, giving
// -0.25.
double dateTimeToDays(DateTime value) {
    return value.days + double(value.ticks) / double(kTicksPerDay);
}

// Reads the given local wall time as milliseconds since 1970-01-01 and splits it with floor
// division, so earlier instants stay correct. It then rebases the day count on 1900 and rounds the
// remainder to ticks; a remainder that rounds to a full day carries into the next day.
DateTime dateTimeFromClock(std::chrono::sys_time<std::chrono::milliseconds> localNow) {
    const std::int64_t ms = localNow.time_since_epoch().count();
    const std::int64_t days = floorDiv(ms, kMillisecondsPerDay);
    const std::int64_t msOfDay = ms - days * kMillisecondsPerDay;
    return dateTimeFromTotalTicks((days - k1900InUnixDays) * kTicksPerDay +
                                      millisecondsToTicks(msOfDay),
                                  RangeError::Arithmetic);
}

// Adding half a minute and flooring rounds to the nearest minute, with halves going up: 8999 ticks
// past a minute (29.997 s) rounds down, and 9000 ticks rounds up. The result can cross midnight or
// leave the range, so it goes through the range check.
DateTime roundToMinute(DateTime value) {
    constexpr std::int64_t ticksPerMinute = 60 * kTicksPerSecond;
    const std::int64_t minutes = floorDiv(value.totalTicks() + ticksPerMinute / 2, ticksPerMinute);
    return dateTimeFromTotalTicks(minutes * ticksPerMinute, RangeError::Arithmetic);
}

// Copies the template and overwrites its digit slots at fixed offsets. The separators stay as the
// template has them, so parseDateTime's fast path reads this output back.
std::string formatStorage(DateTime value) {
    const Parts p = partsOf(value);
    std::string text(kStorageForm);
    writeDigits(&text[0], p.date.year, 4);
    writeDigits(&text[5], p.date.month, 2);
    writeDigits(&text[8], p.date.day, 2);
    writeDigits(&text[11], p.hour, 2);
    writeDigits(&text[14], p.minute, 2);
    writeDigits(&text[17], p.second, 2);
    writeDigits(&text[20], p.millisecond, 3);
    return text;
}

std::string formatDate(DateTime value) {
    return formatPattern(partsOf(value), "Y-M-D");
}

// Styles 0 and 100 use the month-name form; any other style comes from the table or fails with
// 281. Style 126 adds milliseconds only when they are non-zero, so 17:30:00 prints with no
// fraction and 17:30:00.500 ends in '.500'.
std::string formatStyle(DateTime value, int style) {
    const Parts parts = partsOf(value);
    if (style == 0 || style == 100)
        return formatDefault(parts);
    const Style* found = findStyle(style);
    if (!found)
        fail(281, std::to_string(style) +
                      " is not a valid style number when converting from datetime to a "
                      "character string.");
    std::string out = formatPattern(parts, found->pattern);
    if (style == 126 && parts.millisecond != 0)
        out += formatPattern(parts, ".f");
    return out;
}

// Styles 0 and 100 read month first, and any other listed style takes its order from the table. So
// 103 reads '05/03/2024' as 5 March 2024, and unlisted styles fail with 9809.
DateOrder dateOrderOfStyle(int style) {
    if (style == 0 || style == 100)
        return DateOrder::MonthDayYear;
    const Style* found = findStyle(style);
    if (!found)
        fail(9809, "The style " + std::to_string(style) +
                       " is not supported for conversions from varchar to datetime.");
    return found->order;
}

} // namespace tsql::runtime
