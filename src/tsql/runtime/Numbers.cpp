/*
 * Converts text and doubles to the server's integer, bit, float and numeric values, and formats
 * numbers back to text, raising server errors through fail. A Decimal holds a sign, a digit string
 * and a power-of-ten exponent, and its value is the digits times 10 to the exponent. normalised
 * strips leading zeros, so zero is an empty string that is never negative. Doubles become Decimals
 * through their shortest decimal form that reads back exactly. roundDecimal cuts a Decimal to a
 * scale, and decimalToText, decimalWithin and strOf build on that rounding.
 */
#include "runtime/Numbers.h"

#include "runtime/Ascii.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tsql::runtime {

namespace {

// Strips spaces only; tabs and other whitespace remain, and the parsers below then reject the
// text. Text made only of spaces becomes empty.
std::string_view withoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

[[noreturn]] void arithmeticOverflow(std::string_view source, std::string_view target) {
    fail(8115, "Arithmetic overflow error converting " + std::string(source) + " to data type " +
                   std::string(target) + ".");
}

// Picks the message and number by the target's name: 248 for int, 8114 for bigint, and 244 naming
// INT2 for smallint or INT1 for anything else.
[[noreturn]] void textOverflow(std::string_view text, const IntegerType& type,
                               std::string_view source) {
    const std::string value = "the " + std::string(source) + " value '" + std::string(text) + "'";
    if (type.name == "int")
        fail(248, "The conversion of " + value + " overflowed an int column.");
    if (type.name == "bigint")
        fail(8114, "Error converting data type " + std::string(source) + " to bigint.");
    const std::string column = type.name == "smallint" ? "INT2" : "INT1";
    fail(244, "The conversion of " + value + " overflowed an " + column +
                  " column. Use a larger integer column.");
}

// Trims leading zeros so that "" means zero.
Decimal normalised(Decimal d) {
    const auto first = d.digits.find_first_not_of('0');
    d.digits.erase(0, first == std::string::npos ? d.digits.size() : first);
    if (d.digits.empty())
        d.negative = false;
    return d;
}

} // namespace

// An empty or blank body, or a lone sign, has no digits and reads as 0.
std::int64_t integerFromText(std::string_view text, const IntegerType& type,
                             std::string_view source) {
    const std::string_view body = withoutBlanks(text);
    std::size_t i = 0;
    const bool negative = i < body.size() && body[i] == '-';
    if (i < body.size() && (body[i] == '-' || body[i] == '+'))
        ++i;
    // Accumulate as a negative number, which reaches INT64_MIN without overflowing.
    std::int64_t value = 0;
    bool overflow = false;
    for (; i < body.size(); ++i) {
        if (!isAsciiDigit(body[i]))
            fail(245, "Conversion failed when converting the " + std::string(source) + " value '" +
                          std::string(text) + "' to data type " + std::string(type.name) + ".");
        const int digit = body[i] - '0';
        // Checks whether value * 10 - digit would fall below INT64_MIN. The loop keeps going, so a
        // later non-digit still reports 245 rather than an overflow.
        if (value < (INT64_MIN + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    // A positive result can be at most INT64_MAX, so positive text that accumulated exactly
    // INT64_MIN, such as '9223372036854775808', overflows.
    if (!negative && !overflow && value == INT64_MIN)
        overflow = true;
    const std::int64_t result = negative ? value : -value;
    // The range comes from the target type's own bounds, so '300' for a type whose max is 255 goes
    // to textOverflow.
    if (overflow || result < type.min || result > type.max)
        textOverflow(text, type, source);
    return result;
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN fails the comparison and is
// reported as an overflow.
std::int64_t integerFromReal(double value, const IntegerType& type, std::string_view source) {
    const double truncated = std::trunc(value);
    // max + 1 is exact as a double for every type (2^63 for bigint), max itself may not be.
    if (!(truncated >= double(type.min) && truncated < double(type.max) + 1.0))
        arithmeticOverflow(source, type.name);
    return std::int64_t(truncated);
}

std::int64_t checkedInteger(std::int64_t value, const IntegerType& type, std::string_view source) {
    if (value < type.min || value > type.max)
        arithmeticOverflow(source, type.name);
    return value;
}

// 'true' and 'false' match in any letter case. Anything else must read as a bigint, and any
// non-zero value is true. Every failure there, overflow included, is reported as 245 for bit, and
// blank text reads as 0, which is false.
bool bitFromText(std::string_view text, std::string_view source) {
    const std::string_view body = withoutBlanks(text);
    const auto is = [&](std::string_view word) {
        return body.size() == word.size() &&
               std::equal(body.begin(), body.end(), word.begin(),
                          [](char a, char b) { return (a | 0x20) == b; });
    };
    if (is("true"))
        return true;
    if (is("false"))
        return false;
    try {
        return integerFromText(text, kBigint, source) != 0;
    } catch (const Error&) {
        fail(245, "Conversion failed when converting the " + std::string(source) + " value '" +
                      std::string(text) + "' to data type bit.");
    }
}

// Blank text reads as 0. Otherwise the text must be an optional sign, digits with an optional
// point and at least one digit, and an optional exponent with its own digits, using up the whole
// body: '.5', '5.' and '1e-3' pass, while '.', '1e' and '1.2.3' fail. Only then does strtod
// convert, and a result that overflows to infinity, such as '1e400', also fails.
double floatFromText(std::string_view text, std::string_view source) {
    const std::string body(withoutBlanks(text));
    if (body.empty())
        return 0;
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < body.size() && isAsciiDigit(body[i]))
            ++i;
        return i - start;
    };
    if (body[i] == '+' || body[i] == '-')
        ++i;
    std::size_t mantissa = digits();
    if (i < body.size() && body[i] == '.') {
        ++i;
        mantissa += digits();
    }
    bool valid = mantissa > 0;
    if (valid && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        valid = digits() > 0;
    }
    const double value = valid && i == body.size() ? std::strtod(body.c_str(), nullptr) : NAN;
    if (!std::isfinite(value))
        fail(8114, "Error converting data type " + std::string(source) + " to float.");
    return value;
}

// Accepts plain decimal notation only, with no exponent. Each digit after the point lowers the
// exponent, so '-12.50' gives digits '1250', exponent -2 and a negative sign. A second point, any
// other character, or no digit at all gives nothing.
std::optional<Decimal> decimalFromText(std::string_view text) {
    const std::string_view body = withoutBlanks(text);
    Decimal d;
    std::size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        d.negative = body[i++] == '-';
    bool anyDigit = false;
    bool point = false;
    for (; i < body.size(); ++i) {
        if (isAsciiDigit(body[i])) {
            d.digits += body[i];
            anyDigit = true;
            if (point)
                --d.exponent;
        } else if (body[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    return normalised(d);
}

// Tries 15, 16 and 17 significant digits and keeps the first that reads back as the same double,
// so 0.1 stays 0.1 rather than its full binary expansion.
Decimal decimalFromDouble(double value) {
    if (!std::isfinite(value)) // SQLite's infinity has no counterpart on the server
        fail(8115, "Arithmetic overflow error converting expression to data type float.");
    char buffer[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    // buffer is "[-]d.ddddde[+-]xx"
    Decimal d;
    std::string_view text(buffer);
    if (text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    for (const char c : text.substr(0, e))
        if (isAsciiDigit(c))
            d.digits += c;
    // The printed exponent belongs to the first digit, so subtracting the count of the remaining
    // digits gives the exponent of the last digit. The sign's offset is added because e indexes
    // the text after the sign. Example: 0.1 prints as 1.00000000000000e-01, giving 15 digits with
    // exponent -15, and trimming the 14 trailing zeros leaves digits '1' with exponent -1.
    d.exponent = std::atoi(buffer + (buffer[0] == '-') + e + 1) - int(d.digits.size()) + 1;
    const auto last = d.digits.find_last_not_of('0');
    if (last != std::string::npos) {
        d.exponent += int(d.digits.size() - last - 1);
        d.digits.erase(last + 1);
    }
    return normalised(d);
}

// drop counts the digits below 10^-scale. Halves round away from zero in magnitude: 1.25 at scale
// 1 gives 1.3, -1.25 gives -1.3, and 9.96 carries to 10.0. Dropping more digits than exist gives
// zero, but when exactly all are dropped the first can still round up: 0.005 at scale 2 gives
// 0.01.
Decimal roundDecimal(const Decimal& value, int scale, bool truncate) {
    const int drop = -scale - value.exponent; // digits to remove from the right
    if (drop <= 0 || value.digits.empty())
        return value;
    Decimal d = value;
    if (drop > int(d.digits.size())) {
        d.digits.clear();
        return normalised(d);
    }
    const bool up = !truncate && d.digits[d.digits.size() - std::size_t(drop)] >= '5';
    d.digits.erase(d.digits.size() - std::size_t(drop));
    d.exponent += drop;
    if (up) {
        int i = int(d.digits.size()) - 1;
        for (; i >= 0 && d.digits[std::size_t(i)] == '9'; --i)
            d.digits[std::size_t(i)] = '0';
        if (i < 0)
            d.digits.insert(d.digits.begin(), '1');
        else
            ++d.digits[std::size_t(i)];
    }
    return normalised(d);
}

// Rebuilds the value as scientific text and lets strtod round it, so the result is the double
// nearest to the decimal.
double decimalToDouble(const Decimal& value) {
    if (value.digits.empty())
        return 0;
    const std::string text =
        (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
    return std::strtod(text.c_str(), nullptr);
}

// Counts the digits left of the point: 123.45 has 3 and 0.05 has 0.
int integerDigits(const Decimal& value) {
    return std::max(0, int(value.digits.size()) + value.exponent);
}

// Pads the rounded digits with zeros to scale places, and adds zeros in front when needed so at
// least one digit precedes the point. So 0.05 at scale 2 becomes '005' and is written '0.05', zero
// becomes '0.00', and 1.5 becomes '150', written '1.50'.
std::string decimalToText(const Decimal& value, int scale) {
    const Decimal rounded = roundDecimal(value, scale);
    // All digits with `scale` of them after the point.
    std::string digits = rounded.digits;
    const int shift = rounded.exponent + scale;
    if (!digits.empty())
        digits.append(std::size_t(std::max(0, shift)), '0');
    if (int(digits.size()) <= scale)
        digits.insert(0, std::size_t(scale + 1 - int(digits.size())), '0');
    std::string out = rounded.negative ? "-" : "";
    out += digits.substr(0, digits.size() - std::size_t(scale));
    if (scale > 0)
        out += "." + digits.substr(digits.size() - std::size_t(scale));
    return out;
}

// Rounds to the scale before checking, so 999.995 as numeric(5,2) becomes 1000.00. That has 4
// integer digits against the 3 allowed, so it overflows with 8115.
double decimalWithin(const Decimal& value, int precision, int scale, std::string_view source) {
    const Decimal rounded = roundDecimal(value, scale);
    if (integerDigits(rounded) > precision - scale)
        arithmeticOverflow(source, "numeric");
    return decimalToDouble(rounded);
}

// Takes six significant digits as printf's %g chooses them, then widens the exponent to three
// digits: 1234567 gives '1.23457e+006' and 0.00001 gives '1e-005'.
std::string floatToText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    std::string out(buffer);
    const auto e = out.find('e');
    if (e == std::string::npos)
        return out;
    // Three exponent digits: 'e+06' becomes 'e+006'.
    const std::size_t digitsAt = e + 2;
    const std::size_t digits = out.size() - digitsAt;
    if (digits < 3)
        out.insert(digitsAt, 3 - digits, '0');
    return out;
}

std::optional<std::string> strOf(double value, std::int64_t length, std::int64_t decimals) {
    if (length < 1 || length > 8000)
        return std::nullopt;
    const Decimal exact = decimalFromDouble(value);
    int scale = int(std::clamp<std::int64_t>(decimals, 0, 16));
    std::string text = decimalToText(exact, scale);
    if (std::int64_t(text.size()) > length && scale > 0) {
        // Fewer decimals: as many as fit beside the integer part and the point.
        const auto integerPart = std::int64_t(text.find('.'));
        scale = int(std::max<std::int64_t>(0, length - integerPart - 1));
        text = decimalToText(exact, scale);
    }
    if (std::int64_t(text.size()) > length)
        return std::string(std::size_t(length), '*');
    return std::string(std::size_t(length - std::int64_t(text.size())), ' ') + text;
}

// Trims blanks, tabs, carriage returns and line feeds. It then accepts an optional sign, with at
// most one of the signs acceptCurrency lists before or after it, digits with commas anywhere among
// them, an optional point with more digits, and an exponent that needs digits of its own. The
// whole text must be used up: '$1,234.5' and '-1e5' pass, and '1e' fails.
bool isNumericText(std::string_view text) {
    std::string_view body = text;
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' ||
                             body.front() == '\n'))
        body.remove_prefix(1);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\r' ||
                             body.back() == '\n'))
        body.remove_suffix(1);
    if (body.empty())
        return false;
    std::size_t i = 0;
    const auto accept = [&](std::string_view chars) {
        if (i < body.size() && chars.find(body[i]) != std::string_view::npos) {
            ++i;
            return true;
        }
        return false;
    };
    const auto acceptCurrency = [&] {
        for (const std::string_view sign :
             {"$", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xAC", "\xE2\x82\xBA"})
            if (body.substr(i, sign.size()) == sign) {
                i += sign.size();
                return true;
            }
        return false;
    };
    const bool currencyFirst = acceptCurrency();
    accept("+-");
    if (!currencyFirst)
        acceptCurrency();
    std::size_t digits = 0;
    while (i < body.size() && (isAsciiDigit(body[i]) || body[i] == ','))
        digits += isAsciiDigit(body[i++]);
    if (accept("."))
        while (i < body.size() && isAsciiDigit(body[i])) {
            ++i;
            ++digits;
        }
    // An exponent letter is taken only when some digit came before it, so 'e5' fails by leaving
    // its text unread.
    if (digits > 0 && accept("eEdD")) {
        accept("+-");
        std::size_t exponent = 0;
        while (i < body.size() && isAsciiDigit(body[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == body.size();
}

} // namespace tsql::runtime
