/*
 * Turns field values into T-SQL literal text, compares field values, quotes and strips bracketed
 * names, substitutes :name parameters and rewrites catalog column defaults into default
 * expressions. SqlLiteral picks a converter by field class. A converter that cannot read its value
 * throws db::Error carrying kMultiStepError and state 22018, so a bad value fails the statement
 * before it is sent. BindParameters asks its caller for each parameter's literal, which is
 * typically text that SqlLiteral produced.
 */
#include "data/DatasetSql.h"

#include "db/Error.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <cstdio>

// The same text opens and closes the listing that CheckForInvalidData sends to the SQL monitor.
const QString kMultiStepError =
    QStringLiteral("çok adımlı işlem hatalar üretti. Her bir durum değerini denetleyin");

namespace {

[[noreturn]] void throwNotConvertible() {
    throw db::Error(kMultiStepError, QStringLiteral("22018"), 0);
}

// Escapes by doubling single quotes, so O'Neil with prefix "N" becomes N'O''Neil'.
QString quoted(const QString& text, const QString& prefix) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return prefix + QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// Text is trimmed first, so " 42 " gives 42, while "4.2" or "" throws.
QString integerLiteral(const QVariant& value) {
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString
                              ? value.toString().trimmed().toLongLong(&ok)
                              : value.toLongLong(&ok);
    if (!ok)
        throwNotConvertible();
    return QString::number(number);
}

// Text is tried in C notation ("1.5") and then in the current locale's notation, so both spellings
// are accepted. Other types go through QVariant's conversion.
QString floatLiteral(const QVariant& value) {
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        number = text.toDouble(&ok);
        if (!ok)
            number = QLocale().toDouble(text, &ok);
    } else {
        number = value.toDouble(&ok);
    }
    if (!ok)
        throwNotConvertible();
    // Whole numbers (most prices and amounts) come out of 'g' with 17 digits as plain
    // integers; formatting them as integers gives the same text at a fraction of the cost.
    if (std::trunc(number) == number && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    // Seventeen significant digits are enough to round-trip a double, so 0.1 is written as
    // 0.10000000000000001. The 1e15 bound above keeps the integer shortcut within the range where
    // a double holds whole numbers exactly.
    return QString::number(number, 'g', 17);
}

// Text accepts true or false in any case, or 1 or 0; any other text throws. A non-text value goes
// through toBool.
QString booleanLiteral(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == "1")
            return QStringLiteral("1");
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == "0")
            return QStringLiteral("0");
        throwNotConvertible();
    }
    return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

// A value that converts to no valid date and time throws. Years 1 to 9999 always get four digits
// and milliseconds, for example '2000-01-02T03:04:05.006'.
QString dateTimeLiteral(const QVariant& value) {
    const QDateTime moment = value.toDateTime();
    if (!moment.isValid())
        throwNotConvertible();
    const QDate day = moment.date();
    const QTime time = moment.time();
    if (day.year() >= 1 && day.year() <= 9999) {
        // Written by hand: QDateTime's formatting cost more than the rest of a row's insert.
        char text[32];
        std::snprintf(text, sizeof text, "'%04d-%02d-%02dT%02d:%02d:%02d.%03d'", day.year(),
                      day.month(), day.day(), time.hour(), time.minute(), time.second(),
                      time.msec());
        return QString::fromLatin1(text);
    }
    return QLatin1Char('\'') + moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('\'');
}

// Writes the GUID uppercase inside braces and quotes, which is the same form
// ColumnDefaultExpression gives a GUID default.
QString guidLiteral(const QVariant& value) {
    const QUuid id =
        value.typeId() == QMetaType::QUuid ? value.toUuid() : QUuid::fromString(value.toString());
    if (id.isNull() && !value.toString().startsWith(QLatin1String("{00000000")))
        throwNotConvertible();
    return QLatin1Char('\'') + id.toString(QUuid::WithBraces).toUpper() + QLatin1Char('\'');
}

// Hex digits are uppercase; an empty value still gives the literal 0x.
QString binaryLiteral(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return bytes.isEmpty() ? QStringLiteral("0x") : QStringLiteral("0x") + bytes.toHex().toUpper();
}

bool isDateValue(const QVariant& value) {
    return value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
}

} // namespace

// Two NULLs are equal and one NULL differs from any value. A date compared with a date-time is
// compared as a date-time. Any other pair of types is compared as text, so int 5 equals "5".
bool SameFieldValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == b.typeId())
        return a == b;
    if (isDateValue(a) && isDateValue(b))
        return a.toDateTime() == b.toDateTime();
    return a.toString() == b.toString();
}

// A closing bracket inside the name is doubled, so a]b becomes [a]]b].
QString BracketName(const QString& name) {
    QString bracketed;
    bracketed.reserve(name.size() + 2);
    bracketed += QLatin1Char('[');
    if (name.contains(QLatin1Char(']')))
        bracketed += QString(name).replace(QLatin1Char(']'), QLatin1String("]]"));
    else
        bracketed += name;
    bracketed += QLatin1Char(']');
    return bracketed;
}

// Removes every bracket, including those between dotted parts, so [dbo].[T] becomes dbo.T.
QString PlainName(const QString& name) {
    QString plain = name.trimmed();
    plain.remove(QLatin1Char('['));
    plain.remove(QLatin1Char(']'));
    return plain;
}

// Accepts one or more dotted parts, each either bracketed or an unbracketed identifier. dbo.[My
// Table] matches; "T WHERE 1=1" does not, because of its spaces.
bool IsTableName(const QString& name) {
    static const QRegularExpression part(QStringLiteral(
        R"(^(\[[^\]]+\]|[\p{L}_#@][\p{L}\p{N}_#@$]*)(\.(\[[^\]]*\]|[\p{L}_#@][\p{L}\p{N}_#@$]*))*$)"));
    return part.match(name.trimmed()).hasMatch();
}

// WideString, WideMemo and Unknown fall to the default branch and get N-prefixed text literals.
QString SqlLiteral(const QVariant& value, FieldType type) {
    if (value.isNull())
        return QStringLiteral("NULL");
    if (IsIntegerField(type))
        return integerLiteral(value);
    if (IsFloatField(type))
        return floatLiteral(value);
    switch (type) {
    case FieldType::Boolean:
        return booleanLiteral(value);
    case FieldType::DateTime:
        return dateTimeLiteral(value);
    case FieldType::Guid:
        return guidLiteral(value);
    case FieldType::Blob:
        return binaryLiteral(value);
    case FieldType::String:
    case FieldType::Memo:
        return quoted(value.toString(), QString());
    default:
        return quoted(value.toString(), QStringLiteral("N"));
    }
}

// Copies the text character by character, passing quoted and bracketed spans through untouched. A
// parameter is a colon followed by a letter or underscore, so "::" and ":1" are kept. In "WHERE ID
// = :ID AND X = ':A'" only :ID is replaced. A name the lookup does not know throws state 07002.
QString BindParameters(const QString& text,
                       const std::function<std::optional<QString>(const QString&)>& lookup) {
    if (!text.contains(QLatin1Char(':')))
        return text;
    QString bound;
    bound.reserve(text.size());
    QChar closing;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!closing.isNull()) {
            bound += c;
            if (c == closing)
                closing = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            closing = c;
        } else if (c == QLatin1Char('[')) {
            closing = QLatin1Char(']');
        } else if (c == QLatin1Char(':') && i + 1 < text.size() &&
                   (text.at(i + 1).isLetter() || text.at(i + 1) == QLatin1Char('_'))) {
            int end = i + 1;
            while (end < text.size() &&
                   (text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('_')))
                ++end;
            const QString name = text.mid(i + 1, end - i - 1);
            const std::optional<QString> literal = lookup(name);
            if (!literal)
                throw db::Error(QStringLiteral("Parameter '%1' has no value").arg(name),
                                QStringLiteral("07002"), 0);
            bound += *literal;
            i = end - 1;
            continue;
        }
        bound += c;
    }
    return bound;
}

// Turns a catalog COLUMN_DEFAULT into a field default. A GUID gets braces inside its quotes, so
// ('1234') becomes ('{1234}'). A boolean is False only for 0 or ((0)). A number keeps its
// parentheses but takes the locale's decimal point. Any other class has its N'...' wrapper and
// parentheses removed: (N'abc') gives abc and ((0)) gives 0.
QString ColumnDefaultExpression(FieldType type, QString value) {
    switch (type) {
    case FieldType::Guid:
        if (!value.contains(QLatin1Char('{'))) {
            const int open = value.indexOf(QLatin1Char('\''));
            const int close = value.lastIndexOf(QLatin1Char('\''));
            if (open >= 0 && close > open) {
                value.insert(close, QLatin1Char('}'));
                value.insert(open + 1, QLatin1Char('{'));
            }
        }
        return value;
    case FieldType::Boolean:
        return value == QLatin1String("0") || value == QLatin1String("((0))")
                   ? QStringLiteral("False")
                   : QStringLiteral("True");
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return value.replace(QLatin1Char('.'), QLocale().decimalPoint());
    case FieldType::DateTime:
        return value;
    default:
        if (value.startsWith(QLatin1String("(N'")))
            value = value.mid(3, value.size() - 5);
        return value.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    }
}
