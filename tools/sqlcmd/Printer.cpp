/*
 * Formats db results and errors as text in sqlcmd's layout. formatResult gets one width per column
 * from displayWidth: from a fixed table by type name, the precision of decimals, or the declared
 * size, capped and never narrower than the name. It pads each cell with pad and right-aligns
 * numeric columns in data rows, while formatValue turns each value into text by its QVariant type.
 * With trimSpaces every width is zero, so nothing is padded and trailing blanks are cut from each
 * line.
 */
#include "sqlcmd/Printer.h"

#include <QDateTime>
#include <QLocale>

namespace sqlcmd {

namespace {

// sqlcmd's display width for columns whose declared size says nothing about their text.
struct DisplayWidth {
    const char* type;
    int width;
};
// Matched by whole type name, so "int" does not match "bigint".
constexpr DisplayWidth kDisplayWidths[] = {
    {"bigint", 20},
    {"int", 11},
    {"smallint", 6},
    {"tinyint", 3},
    {"bit", 1},
    {"float", 24},
    {"real", 14},
    {"money", 21},
    {"smallmoney", 12},
    {"datetime", 23},
    {"smalldatetime", 19},
    {"datetime2", 27},
    {"date", 10},
    {"time", 16},
    {"uniqueidentifier", 36},
};
// Width used when a variable column's size is zero or less, or larger than this.
constexpr int kMaxVariableWidth = 256;

bool isNumeric(const QString& type) {
    static const QStringList numeric{"bigint", "int",   "smallint",   "tinyint", "bit",    "float",
                                     "real",   "money", "smallmoney", "decimal", "numeric"};
    return numeric.contains(type);
}

int displayWidth(const db::Column& column) {
    int width = 0;
    for (const DisplayWidth& d : kDisplayWidths) {
        if (column.typeName == QLatin1String(d.type))
            width = d.width;
    }
    // decimal(10,2) gets 10 + 2 = 12.
    if (width == 0 && (column.typeName == QLatin1String("decimal") ||
                       column.typeName == QLatin1String("numeric")))
        width = column.precision + 2;
    if (width == 0) {
        // Binary text is "0x" plus two hex digits per byte, so varbinary(8) gets 2 + 16 = 18.
        const bool binary = column.typeName.contains(QLatin1String("binary")) ||
                            column.typeName == QLatin1String("image");
        width = binary ? 2 + 2 * column.size : column.size;
        if (width <= 0 || width > kMaxVariableWidth)
            width = kMaxVariableWidth;
    }
    // A column whose name is longer than its data gets the name's width, e.g. a bit column named
    // "Active" is 6 wide.
    return std::max<int>(width, int(column.name.size()));
}

int scaleOf(const db::Column& column) {
    // money and smallmoney always print four decimals, whatever scale the column reports.
    if (column.typeName == QLatin1String("money") || column.typeName == QLatin1String("smallmoney"))
        return 4;
    return column.scale;
}

QString pad(const QString& text, int width, bool right) {
    // Justifying never truncates, so a longer cell pushes the following columns to the right.
    return right ? text.rightJustified(width) : text.leftJustified(width);
}

QString trimTrailing(QString line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    line.truncate(end);
    return line;
}

} // namespace

QString formatValue(const QVariant& value, const db::Column& column) {
    // Null is checked before the type switch, so a null of any type prints NULL.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::Double: {
        // A scale of 0 may also be a driver that does not report scales: print the value
        // as it is rather than rounding it.
        if (const int scale = scaleOf(column); scale > 0)
            return QString::number(value.toDouble(), 'f', scale);
        // Shortest text that reads back as the same double, e.g. 0.1 prints "0.1". With a scale of
        // 2, the branch above prints 12.5 as "12.50".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

QString formatResult(const db::Result& result, const PrintOptions& options) {
    QString out;
    if (result.hasResultSet()) {
        const int n = result.columnCount();
        QList<int> widths;
        QList<bool> right;
        for (const db::Column& c : result.columns()) {
            // Zero widths under -W make pad add nothing.
            widths << (options.trimSpaces ? 0 : displayWidth(c));
            right << isNumeric(c.typeName);
        }
        // alignNumbers is false for the header and dashed lines, so names stay left-aligned above
        // right-aligned numbers.
        const auto line = [&](const QStringList& cells, bool alignNumbers) {
            QStringList padded;
            for (int i = 0; i < n; ++i)
                padded << pad(cells[i], widths[i], alignNumbers && right[i]);
            QString text = padded.join(options.separator);
            return (options.trimSpaces ? trimTrailing(text) : text) + QLatin1Char('\n');
        };
        if (options.headers) {
            QStringList names, dashes;
            for (int i = 0; i < n; ++i) {
                names << result.columns()[i].name;
                // Under -W the dashes match the name, at least one even for an empty name.
                // Otherwise they fill the column width, e.g. 11 for an int column named Id.
                const int dashCount = options.trimSpaces
                                          ? std::max<int>(1, result.columns()[i].name.size())
                                          : widths[i];
                dashes << QString(dashCount, QLatin1Char('-'));
            }
            out += line(names, false);
            out += line(dashes, false);
        }
        for (int r = 0; r < result.rowCount(); ++r) {
            QStringList cells;
            for (int i = 0; i < n; ++i)
                cells << formatValue(result.value(r, i), result.columns()[i]);
            out += line(cells, true);
        }
    }
    // A negative count means the statement counted nothing, so no count line is printed. Zero
    // still prints "(0 rows affected)", and a statement without a result set can print only this
    // line.
    if (result.rowsAffected() >= 0) {
        out += result.rowsAffected() == 1
                   ? QStringLiteral("\n(1 row affected)\n")
                   : QStringLiteral("\n(%1 rows affected)\n").arg(result.rowsAffected());
    }
    return out;
}

QString formatError(const db::Error& error) {
    return QStringLiteral("Msg %1, Level %2, State %3, Line %4\n%5\n")
        .arg(error.nativeError())
        .arg(error.level())
        .arg(error.state())
        .arg(error.line())
        .arg(error.message());
}

} // namespace sqlcmd
