// SQL Server value semantics for the embedded engine: the SQLite functions and the collation
// that translated T-SQL calls, and the same conversions for use at translation time.
//
// Storage forms (what the functions take and give back):
//   datetime  TEXT "YYYY-MM-DD hh:mm:ss.mmm", fixed width, always rounded to SQL Server's
//             1/300 s ticks, so the milliseconds end in 0, 3 or 7 (.000 .003 .007 .010 ...);
//             range 1753-01-01 00:00:00.000 to 9999-12-31 23:59:59.997.
//   date      TEXT "YYYY-MM-DD".
//   int types INTEGER; float / real REAL; decimal / numeric REAL rounded to its scale.
//   character TEXT, UTF-8; lengths and positions count characters, not bytes.
// Every function answers NULL when any value argument is NULL, unless its line says otherwise.
// A "datetime argument" may be the storage form, any text tsql_datetime() accepts, or a
// number (days since 1900-01-01); it is converted as tsql_datetime() converts it.
//
// Errors: a function that fails calls sqlite3_result_error() with the message
//   "[tsql:<number>] <SQL Server's message text>"
// (severity 16, state 1). parseRuntimeError() reads it back; the C++ functions below throw
// tsql::Error with that number and text (line 0: the caller knows the line).
//
// Date parts (argument `part`, case-insensitive text): year yy yyyy | quarter qq q |
// month mm m | dayofyear dy y | day dd d | week wk ww | weekday dw w | hour hh |
// minute mi n | second ss s | millisecond ms. Unknown: error 155 "'<part>' is not a
// recognized <function> option." (function = dateadd, datediff, datepart, datename).
//
// The session is us_english: DATEFORMAT mdy, DATEFIRST 7 (Sunday is weekday 1), English
// month and day names, two-digit years 00-49 -> 20xx and 50-99 -> 19xx.
//
// Registered functions (SQLite name(arguments) -> result: SQL Server behaviour):
//
// datetime
//   tsql_datetime(x) -> datetime    CAST(x AS datetime): text parsed as us_english ('2024-03-05',
//       '20240305', '2024-03-05 17:30', '2024-03-05T17:30:00.000', '03/05/2024', '3-5-24',
//       '03.05.2024 17:30:00', 'Mar 5 2024 5:30PM', '5 March 2024', '17:30:05.123', '5PM'; ''
//       and a time alone fall on 1900-01-01); a number is days since 1900-01-01 with the
//       fraction as time of day. Bad text: 241 "Conversion failed when converting date
//       and/or time from character string."; a date outside the calendar or the range: 242
//       "The conversion of a varchar data type to a datetime data type resulted in an
//       out-of-range value."; a number out of range: 8115 "Arithmetic overflow error
//       converting expression to data type datetime."
//   tsql_datetime_style(text, style) -> datetime   CONVERT(datetime, text, style): style
//       0/100 as tsql_datetime; 1/101, 10/110 month first; 3/103, 4/104, 5/105 day first;
//       2/102, 11/111 year first; 12/112 yymmdd / yyyymmdd; 8/108 time; 20/120, 21/121,
//       23, 126 ISO; a number is days as in tsql_datetime. Errors as tsql_datetime; another
//       style: 9809 "The style <n> is not supported for conversions from varchar to
//       datetime."
//   tsql_date(x) -> date             CAST(x AS date) of a datetime argument: 'YYYY-MM-DD'.
//   tsql_smalldatetime(x) -> datetime   CAST(x AS smalldatetime) of a datetime argument: the
//       nearest minute (29.998 seconds or less round down), in the datetime storage form.
//   tsql_getdate() -> datetime       GETDATE(): the registered clock, rounded to ticks.
//   tsql_datetime_add(dt, days) -> datetime   dt + days and dt - days (pass -days): days may
//       be fractional (0.5 = 12 hours). Out of range: 517 "Adding a value to a 'datetime'
//       column caused an overflow."
//   tsql_datetime_float(dt) -> REAL  CAST(dt AS float): days since 1900-01-01 with fraction;
//       also what dt1 - dt2 needs: tsql_datetime(tsql_datetime_float(a) - tsql_datetime_float(b)).
//   tsql_dateadd(part, n, dt) -> datetime   DATEADD: n truncated to int; month / quarter /
//       year keep the day, clamped to the month's last day; week = 7 days; dayofyear,
//       weekday = days; millisecond rounded to ticks. Out of range: 517 as above.
//   tsql_datediff(part, start, end) -> INTEGER   DATEDIFF: the number of part boundaries
//       crossed from start to end (day counts midnights, so 23:59 to 00:01 next day = 1;
//       week counts Sundays; quarter, month, year compare calendar fields only). Beyond
//       int: 535 "The datediff function resulted in an overflow. The number of dateparts
//       separating two date/time instances is too large. Try to use datediff with a less
//       precise datepart."
//   tsql_datepart(part, dt) -> INTEGER   DATEPART, YEAR(), MONTH(), DAY() (pass 'year',
//       'month', 'day'); weekday 1 = Sunday; week = week of the year, the week holding
//       1 January being week 1 and weeks starting on Sunday; millisecond 0..997.
//   tsql_datename(part, dt) -> TEXT  DATENAME: month 'January'..'December', weekday
//       'Sunday'..'Saturday'; any other part its DATEPART number as text.
//   tsql_datetime_text(dt, style) -> TEXT   CONVERT(varchar, dt, style) and, with style NULL,
//       CAST(dt AS varchar). NULL / 0 / 100: 'Mar  5 2024  5:30PM' (day and hour padded
//       to two with a blank); 1 mm/dd/yy, 101 mm/dd/yyyy; 2 yy.mm.dd, 102 yyyy.mm.dd;
//       3 dd/mm/yy, 103 dd/mm/yyyy; 4 dd.mm.yy, 104 dd.mm.yyyy; 5 dd-mm-yy, 105 dd-mm-yyyy;
//       8 / 108 hh:mi:ss; 10 mm-dd-yy, 110 mm-dd-yyyy; 11 yy/mm/dd, 111 yyyy/mm/dd;
//       12 yymmdd, 112 yyyymmdd; 20 / 120 yyyy-mm-dd hh:mi:ss; 21 / 121 yyyy-mm-dd
//       hh:mi:ss.mmm; 23 yyyy-mm-dd; 126 yyyy-mm-ddThh:mi:ss[.mmm] (no .mmm when 0).
//       Another style: 281 "<n> is not a valid style number when converting from datetime
//       to a character string."
//
// collation
//   Turkish_CI_AS (SQLite matches collation names case-insensitively): Turkish letters and
//   order (a b c ç d e f g ğ h ı i j k l m n o ö p q r s ş t u ü v w x y z), case-insensitive
//   with Turkish casing (i = İ, ı = I, i <> I), accent-sensitive (c <> ç, a <> â; â sorts
//   right after a), blanks at the end ignored ('ab' = 'ab  '); ASCII symbols sort before
//   digits, digits before letters, other characters after the letters by code point. Word
//   sort as in Windows collations: a hyphen or apostrophe counts only between texts that are
//   otherwise equal ('coop' < 'co-op' < 'cooper'; 'co-op' <> 'coop'). No expansions:
//   LIKE, CHARINDEX and REPLACE match one character with one character.
//   tsql_like(value, pattern [, escape]) -> INTEGER 1/0   value LIKE pattern [ESCAPE escape]
//       under Turkish_CI_AS: % any run, _ one character, [abc], [a-z] (range in collation
//       order), [^x]; blanks at the end of value are ignored, those of the pattern count
//       (char / varchar rule: 'abc  ' LIKE 'abc' is 1, 'abc' LIKE 'abc ' is 0). An escape of
//       other than one character: 506 "The invalid escape character "<e>" was specified in a
//       LIKE predicate."
//
// strings (x of another type is taken as SQLite's text of it; convert numbers first)
//   tsql_len(s) -> INTEGER           LEN: characters, blanks at the end not counted.
//   tsql_datalength(s, bytes_per_char) -> INTEGER   DATALENGTH of char/varchar (1) or
//       nchar/nvarchar (2): characters times bytes_per_char, end blanks counted; a BLOB
//       its byte count.
//   tsql_left(s, n), tsql_right(s, n) -> TEXT   LEFT / RIGHT; n < 0: 536 "Invalid length
//       parameter passed to the left function." (right function.)
//   tsql_substring(s, start, length) -> TEXT   SUBSTRING, 1-based; start < 1 shortens the
//       length by 1 - start; length < 0: 537 "Invalid length parameter passed to the LEFT or
//       SUBSTRING function."
//   tsql_charindex(find, s [, start]) -> INTEGER   CHARINDEX under Turkish_CI_AS: the
//       1-based position of find in s at or after start (start < 1 means 1); 0 if absent or
//       find is ''.
//   tsql_upper(s), tsql_lower(s) -> TEXT   UPPER / LOWER with Turkish casing (i -> İ,
//       ı -> I, I -> ı, İ -> i).
//   tsql_ltrim(s), tsql_rtrim(s) -> TEXT   leading / trailing blanks (U+0020) removed.
//   tsql_replace(s, find, with) -> TEXT   REPLACE, find matched under Turkish_CI_AS, left to
//       right without overlaps; find '' leaves s unchanged.
//   tsql_replicate(s, n) -> TEXT     REPLICATE; n < 0 gives NULL.
//   tsql_space(n) -> TEXT            SPACE; n < 0 gives NULL.
//   tsql_str(x [, length [, decimals]]) -> TEXT   STR: x rounded to decimals (default 0,
//       at most 16), right-aligned in length (default 10; NULL unless 1..8000); fewer
//       decimals when they do not fit; '*' x length when the integer part does not fit.
//
// numbers (`source` is the type named in messages; by default 'varchar' for text, 'float'
// for REAL, and for INTEGER 'expression' in the integer casts, 'int' in tsql_to_decimal;
// pass 'nvarchar', 'numeric', ... when the operand is one)
//   tsql_to_int(x [, source]), tsql_to_bigint, tsql_to_smallint, tsql_to_tinyint -> INTEGER
//       CAST(x AS int ...): text with optional blanks and sign ('' -> 0, '+' / '-' -> 0);
//       other text ('1.5', 'abc'): 245 "Conversion failed when converting the varchar value
//       'abc' to data type int."; text out of range: 248 "The conversion of the varchar value
//       '99999999999' overflowed an int column." (smallint / tinyint: 244 "... overflowed an
//       INT2 / INT1 column. Use a larger integer column."; bigint: 8114 "Error converting data
//       type varchar to bigint."); REAL truncated toward zero; a number out of range: 8115
//       "Arithmetic overflow error converting expression to data type int." ("converting
//       float to ..." for REAL).
//   tsql_to_bit(x [, source]) -> INTEGER 0/1   CAST(x AS bit): 'true' / 'false' (any case),
//       else a number, non-zero giving 1; other text: 245 "Conversion failed when converting
//       the varchar value 'abc' to data type bit."
//   tsql_to_float(x [, source]) -> REAL   CAST(x AS float): '' -> 0; bad text: 8114 "Error
//       converting data type varchar to float."
//   tsql_to_decimal(x, precision, scale [, source]) -> REAL   CAST(x AS decimal(p, s)):
//       rounded half away from zero to scale; bad or empty text: 8114 "Error converting data
//       type varchar to numeric."; more than p - s integer digits: 8115 "Arithmetic
//       overflow error converting varchar to data type numeric." (int / float / numeric
//       by source).
//   tsql_check_int(x) -> INTEGER     x itself when within int, else 8115 "Arithmetic
//       overflow error converting expression to data type int."; for int arithmetic.
//   tsql_div(a, b) -> INTEGER or REAL   a / b: two INTEGERs divide truncating toward zero,
//       else REAL division; b = 0: 8134 "Divide by zero error encountered."; a REAL result
//       beyond float: 8115 "Arithmetic overflow error converting expression to data type
//       float."; -2^63 / -1: 8115 "... to data type bigint."
//   tsql_mod(a, b) -> INTEGER or REAL   a % b, sign of a; b = 0: 8134 as above.
//   tsql_round(x, length [, truncate]) -> same kind as x   ROUND: half away from zero at
//       length decimals (length < 0 rounds left of the point: ROUND(125, -1) = 130);
//       truncate <> 0 cuts instead.
//   tsql_abs(x), tsql_ceiling(x), tsql_floor(x) -> same kind as x   ABS, CEILING, FLOOR.
//   tsql_float_text(x) -> TEXT       CAST(float AS varchar), style 0: at most 6 significant
//       digits, exponent form with three exponent digits from 1e6 up and below 1e-4
//       (1.5 -> '1.5', 1234567.0 -> '1.23457e+006', 0.00001 -> '1e-005').
//   tsql_decimal_text(x, scale) -> TEXT   CAST(decimal AS varchar): exactly scale decimals
//       (1.5 with scale 2 -> '1.50'; scale 0 -> no point).
//   tsql_isnumeric(x) -> INTEGER 1/0   ISNUMERIC: 1 for numbers and for text that converts to
//       some numeric type (blanks, sign, currency sign, digits with commas, point, exponent
//       e / d); also for a lone '+', '-', '.', ',' or '$' as SQL Server answers; NULL -> 0.
#pragma once

#include "../Session.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace tsql::runtime {

//! The collation's name as registered (also the name to use in generated COLLATE clauses).
inline constexpr const char* kCollation = "Turkish_CI_AS";

//! Registers every function and the collation above on `db`. `clock` answers GETDATE()
//! (local wall-clock time); it is copied and kept until the connection closes, so a session
//! that must replace its clock later passes one that forwards to its own. An empty clock
//! reads the machine's local time. Throws std::runtime_error when SQLite refuses a
//! registration.
void registerRuntime(sqlite3* db, const Clock& clock);

//! The machine's local wall-clock time (its zone's offset and daylight saving applied), as
//! milliseconds on the system_clock scale read as local time: GETDATE() without a clock.
std::chrono::sys_time<std::chrono::milliseconds> machineLocalTime();

//! A runtime error read back from a SQLite error message.
struct RuntimeError {
    int number = 0;      //!< SQL Server's error number
    std::string message; //!< SQL Server's message text
};

//! Reads "[tsql:<number>] <message>" (possibly with text before it, as SQLite may prefix);
//! nullopt for any other message.
std::optional<RuntimeError> parseRuntimeError(std::string_view sqliteMessage);

//! CAST(text AS datetime) at translation time: the storage form. Throws tsql::Error 241/242.
std::string datetimeFromText(std::string_view text);

//! CONVERT(datetime, text, style) at translation time. Throws tsql::Error 241/242/9809.
std::string datetimeFromText(std::string_view text, int style);

//! CAST(text AS smalldatetime) at translation time: the storage form, rounded to the minute.
//! Throws tsql::Error 241/242.
std::string smalldatetimeFromText(std::string_view text);

//! CAST(days AS datetime): days since 1900-01-01. Throws tsql::Error 8115.
std::string datetimeFromDays(double days);

//! The storage form of a clock reading, rounded to ticks.
std::string datetimeFromClock(std::chrono::sys_time<std::chrono::milliseconds> now);

//! Compares under Turkish_CI_AS: <0, 0, >0.
int compareCollated(std::string_view a, std::string_view b);

} // namespace tsql::runtime
