// The filter row of a list grid: one entry box above each column, kept in line with the
// grid's header as columns move, resize and scroll. What the operator types becomes the
// grid's filter criteria: a plain text compares with "=" (which searches a text column for
// values starting with it), "<>", ">=",
// "<=", "=", ">" and "<" before the text choose the comparison, and "=" or "<>" alone test
// for a blank value.
//
// Thread affinity: UI thread only.
#pragma once

#include "data/ListFilter.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QTableView;
class QTimer;

class GridFilterRow : public QWidget {
    Q_OBJECT
public:
    //! A row above `view`; its boxes follow the view's columns.
    explicit GridFilterRow(QTableView* view, QWidget* parent = nullptr);

    //! The criteria of the boxes that hold text, joined by AND; `fields` names each column.
    FilterCriteriaList criteria(const QStringList& fields) const;
    //! The box of column `column` (rebuilt when the columns change).
    QLineEdit* box(int column) const;
    void clear();

    //! One typed text as an operator and a value.
    static FilterCriterion parse(const QString& field, const QString& typed);

signals:
    //! The operator finished a change (Enter, leaving the box, or a pause in typing).
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    QTableView* view_;
    QList<QLineEdit*> boxes_;
    QTimer* pause_;
};
