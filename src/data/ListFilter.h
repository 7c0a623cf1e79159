// The filtering and ordering of a list: what the operator sets in the grid's filter row, the
// tab strip, the date bar and the column headers, turned into SQL text for the list's
// dataset, which rebuilds its SELECT and runs it again on the server (nothing is filtered in
// memory).
//
// Field names come only from the list's own columns (a criterion naming another field throws
// std::invalid_argument), and every value goes in as a literal, so nothing typed into the
// filter row changes what a statement does.
//
// Thread affinity: UI thread only.
#pragma once

#include "data/DatasetField.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class TDDSet;

//! A column of the list as the filter row sees it.
struct FilterColumn {
    //! A column showing a value looked up in another table by a key field of the list.
    struct Lookup {
        QString keyField;      //!< the list's field holding the key
        QString table;         //!< the looked-up table
        QString tableKeyField; //!< its key field
        QString resultField;   //!< its field the column shows
    };
    QString field;
    FieldType type = FieldType::WideString;
    QString displayFormat; //!< "HH:MM" makes a date-time column compare times
    std::optional<Lookup> lookup;
};

//! The columns of an open or field-declared dataset, without lookups.
QList<FilterColumn> FilterColumnsOf(const TDDSet& dataset);

enum class FilterBoolean { And, Or, NotAnd, NotOr };

//! One criterion of the filter row. `op` is the grid's SQL operator text: "=", "<>", "<",
//! "<=", ">", ">=", "LIKE", "NOT LIKE" or "BETWEEN"; `values` holds one value, or two for
//! BETWEEN; a null or empty value is blank.
struct FilterCriterion {
    QString field;
    QString op;
    QVariantList values;
};

struct FilterItem;
//! A list of criteria and nested lists joined by one Boolean operator.
struct FilterCriteriaList {
    FilterBoolean boolean = FilterBoolean::And;
    std::vector<FilterItem> items;
};
struct FilterItem {
    std::optional<FilterCriterion> criterion; //!< set for a criterion
    FilterCriteriaList nested;                //!< used when `criterion` is not set
};

//! The WHERE condition of the filter row's criteria ("" when there are none).
QString GridFilterSql(const FilterCriteriaList& root, const QList<FilterColumn>& columns);

//! A sorted column of the list.
struct SortColumn {
    QString field;
    bool descending = false;
};
//! The ORDER BY list of the sorted columns ("A,B DESC").
QString SortOrderSql(const QList<SortColumn>& sorted, const QList<FilterColumn>& columns);

//! The tab texts of the tab strip: "&0 HEPSI", then "&<n> <value>" of each row's first value.
QStringList TabsFromValues(const QStringList& values);
//! The tab texts of the strip's fixed lines: "&0 HEPSI" first.
QStringList TabsFromLines(const QStringList& lines);
//! The condition of a chosen tab on `field` (empty for the "all" tab).
QString TabFilterSql(const QString& field, const QString& tabText);

//! The date range condition on `field`: " (CONVERT(NVARCHAR(10),<field>,121) BETWEEN ...)".
QString DateRangeSql(const QString& field, const QDate& first, const QDate& second);

struct DateRange {
    QDate first, second;
};
//! The date bar's range for the form's range code (1 today, 2 this month, 3 this year, 4
//! today to the month's end); other codes keep `defaults`.
DateRange DefaultDateRange(int code, const QDate& today, const DateRange& defaults);
//! The periods of the date bar's list, in order.
QStringList DatePeriods();
//! The range of a period of DatePeriods() ("Bugün", "Bu Hafta", "Bu Ay", "Geçen Ay", "Bu Yıl").
DateRange DatePeriodRange(const QString& period, const QDate& today);

//! What a list form keeps for its filtering.
struct ListFilterState {
    QString FGridFilter;
    QString TarihFilitresi;
    QString TabFilitresi;
    QString TarihFilitrelemeAlani;
    bool TarihFiltresiAktif = false;
    bool dateBarVisible = false;
    QDate firstDate, secondDate;
    QString FormMaxKayitSayisi;
    bool openedOnListPage = true;
};

//! Combines the grid, date and tab conditions into the dataset's user filter, lifts the record
//! limit while a filter is set, and reopens the dataset when the condition changed (opens it
//! when closed). A failing post of the row being edited is reported and the filtering waits:
//! the dataset stays as it is, the row in edit for the operator to correct. A failing open is
//! reported and the dataset repairs its table.
void Filitrele(ListFilterState& state, TDDSet& dataset);
