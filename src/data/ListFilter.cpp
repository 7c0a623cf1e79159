/*
 * Turns list-screen filter settings into SQL condition text and applies it to a dataset.
 * GridFilterWriter walks a tree of criteria lists and finds each criterion's column in a
 * FilterColumn list. It writes one parenthesised condition per criterion, joined by AND or OR, and
 * GridFilterSql adds the outer NOT. TabFilterSql parses the tab captions that TabsFromValues or
 * TabsFromLines build back into an equality. DateRangeSql, DefaultDateRange and DatePeriodRange
 * supply date bounds. Filitrele joins the grid, date and tab conditions with AND into the
 * dataset's user filter and reopens the dataset only when its filter has to change or it is
 * closed.
 */
#include "data/ListFilter.h"

#include "data/Abort.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/Translate.h"
#include "data/UiHost.h"
#include "db/Error.h"

#include <QLocale>
#include <stdexcept>

namespace {

const QString kWildcard = QStringLiteral("%");

const FilterColumn& columnNamed(const QList<FilterColumn>& columns, const QString& field) {
    // The match ignores case, and the SQL gets the column's own spelling. An unknown field throws,
    // so it never reaches a statement.
    for (const FilterColumn& column : columns) {
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return column;
    }
    throw std::invalid_argument(("no column of the list is named " + field).toStdString());
}

bool isBlank(const QVariant& value) {
    // An empty text counts as blank, like a null, so an empty string filters the same as no value.
    return value.isNull() || value.toString().isEmpty();
}

bool isDateColumn(FieldType type) {
    return type == FieldType::DateTime;
}

QDateTime dateValue(const QVariant& value) {
    // Non-string values convert directly. Text is tried with the locale's short date-time format,
    // then its short date format, then ISO 8601. When all fail, the result is an invalid
    // QDateTime, which the single-value date path writes as NULL.
    if (value.typeId() != QMetaType::QString)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    for (const QString& format : {QLocale().dateTimeFormat(QLocale::ShortFormat),
                                  QLocale().dateFormat(QLocale::ShortFormat)}) {
        const QDateTime read = QLocale().toDateTime(text, format);
        if (read.isValid())
            return read;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

// A number column's value goes in bare, so it must be a number: a decimal comma becomes a
// point, and anything else that is not a number is refused.
QString numberText(const QVariant& value) {
    const QString text =
        value.typeId() == QMetaType::QString
            ? value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.'))
            : QString::number(value.toDouble(), 'g', 17);
    bool isNumber = false;
    text.toDouble(&isNumber);
    if (!isNumber)
        throw std::invalid_argument(("not a number: " + text).toStdString());
    return text;
}

// The value as the criterion writes it, and the operator the value makes of `op`: a text
// value searches for values starting with it (LIKE with the wildcard appended) unless the
// operator is "<>" or "NOT LIKE".
QString valueText(FieldType type, QString& op, const QVariant& value) {
    if (IsFloatField(type))
        return numberText(value);
    if (IsTextField(type) || IsMemoField(type)) {
        const QString typed = value.toString();
        // Example: "AB" with "=" becomes " LIKE " 'AB%'. With "NOT LIKE" it becomes 'AB%'. With
        // "<>" it stays the exact 'AB'. A typed trailing "%" is not doubled.
        const QString extended = typed.endsWith(kWildcard) ? typed : typed + kWildcard;
        if (op != QLatin1String("<>") && op != QLatin1String("NOT LIKE"))
            op = QStringLiteral(" LIKE ");
        return SqlQuote(op.contains(QLatin1String("LIKE")) ? extended : typed);
    }
    if (type == FieldType::Boolean) {
        // Only FieldValueText equal to "True" (ignoring case) gives 'True'; everything else gives
        // '0'. appendCriterion later writes = 'True' as <> 0.
        const bool on =
            FieldValueText(value, type).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        return SqlQuote(on ? QStringLiteral("True") : QStringLiteral("0"));
    }
    return SqlQuote(FieldValueText(value, type));
}

class GridFilterWriter {
public:
    explicit GridFilterWriter(const QList<FilterColumn>& columns) : columns_(columns) {}

    void convert(const FilterCriteriaList& list, QString& text) const {
        // Only Or and NotOr join with OR. The NOT of a list is added by GridFilterSql, for the
        // root only.
        const QString word =
            list.boolean == FilterBoolean::Or || list.boolean == FilterBoolean::NotOr
                ? QStringLiteral("OR")
                : QStringLiteral("AND");
        for (size_t i = 0; i < list.items.size(); ++i) {
            const FilterItem& item = list.items[i];
            if (!item.criterion) {
                // No joint follows a nested group; the next criterion wraps what came before with
                // AND instead.
                appendNested(item.nested, text);
                continue;
            }
            const bool wrote = appendCriterion(*item.criterion, text);
            const QString joint = QLatin1Char(' ') + word + QLatin1Char(' ');
            // Example: items A (written) and B (blank with ">", last). A leaves " (A = 1) AND ",
            // and B writes nothing, so the trailing joint is chopped.
            if (wrote && i + 1 < list.items.size())
                text += joint;
            else if (!wrote && i + 1 == list.items.size() && text.endsWith(joint))
                text.chop(joint.size());
        }
    }

private:
    void appendNested(const FilterCriteriaList& nested, QString& text) const {
        // Example: " (A = 1) AND " plus a group " (B = 2) OR  (C = 3)" gives " (A = 1) AND ( (B =
        // 2) OR  (C = 3))". Text without a trailing AND is parenthesised itself and joined with
        // AND.
        if (text.isEmpty()) {
            convert(nested, text);
            return;
        }
        const QString aside = text;
        QString inner;
        convert(nested, inner);
        text =
            aside.endsWith(QLatin1String(" AND "))
                ? aside + QLatin1Char('(') + inner + QLatin1Char(')')
                : QLatin1Char('(') + aside + QStringLiteral(") AND (") + inner + QLatin1Char(')');
    }

    // Appends the criterion's condition; false when it has none (a blank value with an
    // operator other than "=" and "<>", midnight on a time column), so that no operator
    // joins it.
    bool appendCriterion(const FilterCriterion& criterion, QString& text) const {
        const FilterColumn& column = columnNamed(columns_, criterion.field);
        const QString& field = column.field;
        // Two or more values make a range; only the first two are read.
        const bool between = criterion.values.size() >= 2;
        const QVariant first = criterion.values.value(0);
        // A blank value with NOT LIKE falls through; on a text column it becomes NOT LIKE '%'.
        if (!between && isBlank(first) && criterion.op != QLatin1String("NOT LIKE")) {
            if (criterion.op == QLatin1String("="))
                text += QStringLiteral(" (") + field + QStringLiteral(" IS NULL)");
            else if (criterion.op == QLatin1String("<>"))
                text += QStringLiteral(" (") + field + QStringLiteral(" IS NOT NULL)");
            return criterion.op == QLatin1String("=") || criterion.op == QLatin1String("<>");
        }
        // A lookup column tests its key against the keys of the looked-up rows (the condition
        // closes all three of its parentheses).
        if (column.lookup) {
            // The operator and value are built for the column's own type but compared against the
            // looked-up table's result field. Only the first value is used.
            QString op = criterion.op;
            const QString value = valueText(column.type, op, first);
            const FilterColumn::Lookup& lookup = *column.lookup;
            text += QLatin1Char('(') + lookup.keyField + QStringLiteral(" IN ") +
                    QStringLiteral("(SELECT ") + lookup.tableKeyField + QStringLiteral(" FROM ") +
                    lookup.table + QStringLiteral(" WHERE ") + QStringLiteral(" (") +
                    lookup.resultField + QLatin1Char(' ') + op + QLatin1Char(' ') + value +
                    QStringLiteral(" ))) ");
            return true;
        }
        if (isDateColumn(column.type)) {
            const QString condition = dateCriterion(column, criterion, between);
            text += condition;
            return !condition.isEmpty();
        }
        QString op = criterion.op;
        QString value = valueText(column.type, op, first);
        if (between) {
            // A fresh copy of the original operator formats the second value the same way.
            // Example: BETWEEN on a number column with 1 and 5 gives " (F BETWEEN 1 AND 5)".
            QString secondOp = criterion.op;
            value += QStringLiteral(" AND ") +
                     valueText(column.type, secondOp, criterion.values.value(1));
        }
        // Text ending in neither joint follows a nested group. It is parenthesised and joined with
        // AND: "(x)" becomes " ((x)) AND ".
        if (!text.isEmpty() && !text.endsWith(QLatin1String(" OR ")) &&
            !text.endsWith(QLatin1String(" AND ")))
            text = QStringLiteral(" (") + text + QStringLiteral(") AND ");
        // Any non-zero value counts as true, not only 1.
        if (column.type == FieldType::Boolean && op == QLatin1String("=") &&
            value == QLatin1String("'True'"))
            text += QStringLiteral(" (") + field + QStringLiteral(" <> 0 )");
        else
            text += QStringLiteral(" (") + field + QLatin1Char(' ') + op + QLatin1Char(' ') +
                    value + QLatin1Char(')');
        return true;
    }

    static QString dateCriterion(const FilterColumn& column, const FilterCriterion& criterion,
                                 bool between) {
        const QString& field = column.field;
        const QDateTime first = dateValue(criterion.values.value(0));
        if (between)
            return QStringLiteral(" (") + field + QLatin1Char(' ') + criterion.op +
                   QLatin1Char(' ') + SqlDate(first) + QStringLiteral(" AND ") +
                   SqlDate(dateValue(criterion.values.value(1))) + QLatin1Char(')');
        // CONVERT style 8 yields hh:mi:ss, and the first five characters keep hours and minutes. A
        // value of exactly 00:00 gives no condition at all.
        if (column.displayFormat == QLatin1String("HH:MM")) {
            if (first.time().hour() == 0 && first.time().minute() == 0)
                return QString();
            return QStringLiteral(" ( SUBSTRING(CONVERT(NVARCHAR(10),") + field +
                   QStringLiteral(",8),1,5)") + criterion.op + QLatin1Char(' ') +
                   SqlTime(QStringLiteral("hh:mm"), first) + QLatin1Char(')');
        }
        // Example: "=" with an unreadable date gives " (F= NULL)", rewritten to " (F IS NULL)";
        // "<>" ends as " (F IS NOT NULL )".
        QString piece = QStringLiteral(" (") + field + criterion.op + QLatin1Char(' ') +
                        (first.isValid() ? SqlDate(first) : QStringLiteral("NULL")) +
                        QLatin1Char(')');
        piece.replace(QLatin1String("<> NULL"), QLatin1String(" IS NOT NULL "));
        piece.replace(QLatin1String("= NULL"), QLatin1String(" IS NULL"));
        return piece;
    }

    // Held by reference, so the list must outlive the writer; GridFilterSql keeps its writer only
    // for the call.
    const QList<FilterColumn>& columns_;
};

QString tabValue(const QString& tabText, bool& unquoted) {
    // Everything after the first space is kept; a caption without a space is kept whole. Example:
    // "&2 15:: Ankara" gives "15" with unquoted set, and "&3 A: x" gives "A" quoted. Only the
    // first separator found cuts.
    QString text = tabText.mid(tabText.indexOf(QLatin1Char(' ')) + 1);
    unquoted = text.contains(QLatin1String("::"));
    for (const QString& cut : {QStringLiteral(":: "), QStringLiteral(": ")}) {
        const qsizetype at = text.indexOf(cut);
        if (at >= 0) {
            text = text.left(at);
            break;
        }
    }
    return text;
}

bool isNumberText(const QString& text) {
    bool isNumber = false;
    text.toDouble(&isNumber);
    return isNumber;
}

} // namespace

QList<FilterColumn> FilterColumnsOf(const TDDSet& dataset) {
    QList<FilterColumn> columns;
    for (int i = 0; i < dataset.FieldCount(); ++i)
        columns.append({dataset.Fields(i)->FieldName(), dataset.Fields(i)->DataType(), {}, {}});
    return columns;
}

QString GridFilterSql(const FilterCriteriaList& root, const QList<FilterColumn>& columns) {
    QString text;
    GridFilterWriter(columns).convert(root, text);
    // A NotAnd or NotOr root wraps the whole condition in NOT (...).
    if (root.boolean == FilterBoolean::NotAnd || root.boolean == FilterBoolean::NotOr)
        text = QStringLiteral("NOT") + QStringLiteral(" (") + text + QLatin1Char(')');
    return text;
}

QString SortOrderSql(const QList<SortColumn>& sorted, const QList<FilterColumn>& columns) {
    QStringList parts;
    // Example: ADI descending then KOD gives "ADI DESC,KOD". An unknown field throws.
    for (const SortColumn& column : sorted)
        parts << columnNamed(columns, column.field).field +
                     (column.descending ? QStringLiteral(" DESC") : QString());
    return parts.join(QLatin1Char(','));
}

QStringList TabsFromValues(const QStringList& values) {
    // Example: {"A","B"} gives "&0 HEPSI", "&1 A", "&2 B".
    QStringList tabs{QStringLiteral("&0 HEPSI")};
    for (qsizetype n = 0; n < values.size(); ++n)
        tabs << QLatin1Char('&') + QString::number(n + 1) + QLatin1Char(' ') + values.at(n);
    return tabs;
}

QStringList TabsFromLines(const QStringList& lines) {
    // Lines are kept as given, so each needs a prefix and a space before its value, because
    // TabFilterSql drops everything up to the first space.
    return QStringList{QStringLiteral("&0 HEPSI")} + lines;
}

// A tab's value is text of the form's definition or of the database: it goes in quoted,
// and bare only when it is a number.
QString TabFilterSql(const QString& field, const QString& tabText) {
    bool unquoted = false;
    const QString text = tabValue(tabText, unquoted);
    const QString upper = text.toUpper();
    // A value starting with HEPS or ALL in any case means no tab filter.
    if (upper.startsWith(QLatin1String("HEPS")) || upper.startsWith(QLatin1String("ALL")))
        return QString();
    // The field name is compared with case. The date is read in the locale's short format; an
    // unreadable one throws.
    if (field == QLatin1String("TARIH")) {
        const QDate day = QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
        if (!day.isValid())
            throw std::invalid_argument(("not a date: " + text).toStdString());
        return field + QLatin1Char('=') + SqlDate(day);
    }
    // Example: "&1 15:: x" gives "F=15", while "&1 15" gives "F='15'".
    if (unquoted && isNumberText(text))
        return field + QLatin1Char('=') + text;
    return field + QLatin1Char('=') + SqlQuote(text);
}

QString DateRangeSql(const QString& field, const QDate& first, const QDate& second) {
    // Style 121 cut to ten characters is yyyy-mm-dd, so the time of day is ignored and both ends
    // are included.
    return QStringLiteral(" (CONVERT(NVARCHAR(10),") + field + QStringLiteral(",121) BETWEEN ") +
           SqlDate(first) + QStringLiteral(" AND ") + SqlDate(second) + QLatin1Char(')');
}

DateRange DefaultDateRange(int code, const QDate& today, const DateRange& defaults) {
    // 1 is today, 2 this month, 3 this year, 4 today to the month's end; any other code returns
    // `defaults`.
    switch (code) {
    case 1:
        return {today, today};
    case 2:
        return {FirstOfMonth(today), LastOfMonth(today)};
    case 3:
        return {FirstOfYear(today), LastOfYear(today)};
    case 4:
        return {today, LastOfMonth(today)};
    default:
        return defaults;
    }
}

QStringList DatePeriods() {
    return {QStringLiteral("Bugün"), QStringLiteral("Bu Hafta"), QStringLiteral("Bu Ay"),
            QStringLiteral("Geçen Ay"), QStringLiteral("Bu Yıl")};
}

DateRange DatePeriodRange(const QString& period, const QDate& today) {
    if (period == QStringLiteral("Bu Hafta")) {
        // dayOfWeek is 1 for Monday. A Wednesday (3) moves back two days to Monday, and +6 reaches
        // Sunday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    if (period == QStringLiteral("Bu Ay"))
        return {FirstOfMonth(today), LastOfMonth(today)};
    if (period == QStringLiteral("Geçen Ay")) {
        // Two days before the first of this month always lies in the previous month.
        const QDate previous = FirstOfMonth(today).addDays(-2);
        return {FirstOfMonth(previous), LastOfMonth(previous)};
    }
    if (period == QStringLiteral("Bu Yıl"))
        return {FirstOfYear(today), LastOfYear(today)};
    // "Bugün" and any unlisted text give today alone; the comparisons are exact.
    return {today, today};
}

namespace {

// Posts the row being edited on the list page; false when that post failed (reported, the
// row still in edit).
bool postPendingRow(const ListFilterState& state, TDDSet& dataset) {
    const bool editing =
        dataset.state() == TDDSet::State::Edit || dataset.state() == TDDSet::State::Insert;
    // Nothing is posted unless the form was opened on the list page and a modified row is in edit
    // or insert.
    if (!state.openedOnListPage || !editing || !dataset.Modified())
        return true;
    try {
        dataset.Post();
        return true;
    } catch (const Abort&) {
    } catch (const std::exception& error) {
        const QString text =
            QStringLiteral("Kayıt yapılamadı : %1").arg(QString::fromUtf8(error.what()));
        UiHost::current().messageBox(MessageKind::Error,
                                     ForeignLanguage ? Translate(text, TextKind::Message) : text);
    }
    return false;
}

void openRepairing(TDDSet& dataset) {
    try {
        dataset.Open();
    } catch (const db::Error& error) {
        // On a database error the message is shown and AlterTable is called; no second Open
        // follows here.
        ShowInfoMessage(QString::fromUtf8(error.what()));
        dataset.AlterTable();
    }
}

} // namespace

void Filitrele(ListFilterState& state, TDDSet& dataset) {
    const BusyCursor busy;
    // Reopening would drop the row the operator still has to correct.
    if (!postPendingRow(state, dataset))
        return;
    QString condition = state.FGridFilter;
    // Recomputed only under all four conditions; otherwise the TarihFilitresi stored earlier is
    // used as it is.
    if (state.TarihFiltresiAktif && state.dateBarVisible && state.firstDate.isValid() &&
        state.secondDate.isValid())
        state.TarihFilitresi =
            DateRangeSql(state.TarihFilitrelemeAlani, state.firstDate, state.secondDate);
    // Example: grid "(A = 1)", date " (CONVERT…)", tab "DURUM='X'" give "(A = 1) AND  (CONVERT…)
    // AND DURUM='X'".
    for (const QString& part : {state.TarihFilitresi, state.TabFilitresi}) {
        if (!part.isEmpty())
            condition += (condition.isEmpty() ? QString() : QStringLiteral(" AND ")) + part;
    }
    // The form's row limit applies only when no condition filters the list.
    dataset.eTop = condition.trimmed().isEmpty() ? state.FormMaxKayitSayisi : QString();
    // Closing only on a change keeps an open dataset as it is when the same filter is applied
    // again; a set branch filter is cleared and forces a reopen.
    if (condition != dataset.eFilterUser || !dataset.eFilterSube.isEmpty()) {
        dataset.eFilterUser = condition;
        dataset.eFilterSube.clear();
        dataset.Close();
    }
    if (!dataset.Active())
        openRepairing(dataset);
}
