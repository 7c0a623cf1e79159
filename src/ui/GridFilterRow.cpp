/*
 * Keeps a row of QLineEdits over a QTableView, one per model column, and turns their texts into
 * filter criteria. rebuild remakes the boxes when the column count changes, carrying typed texts
 * over by column index. place lays each box over its header section after every resize, move,
 * geometry change and horizontal scroll. Typing restarts a single-shot timer, so changed is
 * emitted once after a pause, or at once on Enter; criteria then reads the boxes and parse splits
 * each text.
 */
#include "ui/GridFilterRow.h"

#include "data/Translate.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {
constexpr int TypingPauseMs = 600;
const QString Placeholder = QStringLiteral("Filtrelemek için burayi kullaniniz");
} // namespace

GridFilterRow::GridFilterRow(QTableView* view, QWidget* parent)
    : QWidget(parent), view_(view), pause_(new QTimer(this)) {
    setObjectName(QStringLiteral("FilterRow"));
    // Because the timer is restarted at each keystroke, changed fires 600 ms after the last
    // keystroke rather than once per character.
    pause_->setSingleShot(true);
    pause_->setInterval(TypingPauseMs);
    connect(pause_, &QTimer::timeout, this, &GridFilterRow::changed);
    QHeaderView* header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &GridFilterRow::place);
    connect(header, &QHeaderView::sectionMoved, this, &GridFilterRow::place);
    connect(header, &QHeaderView::geometriesChanged, this, &GridFilterRow::place);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &GridFilterRow::place);
    connect(view->model(), &QAbstractItemModel::modelReset, this, &GridFilterRow::rebuild);
    setFixedHeight(QLineEdit().sizeHint().height());
    rebuild();
}

void GridFilterRow::rebuild() {
    // A closed list has no columns for a moment while it reopens: the boxes stay.
    const int columns = view_->model()->columnCount();
    // An unchanged column count keeps the existing boxes and their texts, and only repositions
    // them.
    if (columns == 0 || columns == boxes_.size())
        return place();
    QStringList texts;
    for (QLineEdit* box : std::as_const(boxes_)) {
        texts << box->text();
        box->hide();
        // Each box is hidden at once and freed later by the event loop; its text returns to the
        // same column index even if the columns now hold different fields.
        box->deleteLater();
    }
    boxes_.clear();
    // The boxes come with the list's columns, after the window was translated.
    const QString placeholder = Translate(Placeholder);
    for (int column = 0; column < columns; ++column) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Filter") + QString::number(column));
        box->setToolTip(Placeholder);
        // Only the first box shows the translated hint, while every tooltip keeps the untranslated
        // text.
        box->setPlaceholderText(column == 0 ? placeholder : QString());
        box->setText(texts.value(column));
        // textEdited fires only for the operator's edits, so clear() and setText do not start the
        // timer.
        connect(box, &QLineEdit::textEdited, pause_, qOverload<>(&QTimer::start));
        connect(box, &QLineEdit::returnPressed, this, [this] {
            // Stopping the timer keeps a pending pause from emitting changed a second time.
            pause_->stop();
            emit changed();
        });
        box->show();
        boxes_ << box;
    }
    place();
}

void GridFilterRow::place() {
    const QHeaderView* header = view_->horizontalHeader();
    const int left = view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0;
    for (int column = 0; column < boxes_.size(); ++column) {
        QLineEdit* box = boxes_.at(column);
        const bool hidden = header->isSectionHidden(column);
        box->setVisible(!hidden);
        if (!hidden)
            box->setGeometry(left + view_->frameWidth() + header->sectionViewportPosition(column),
                             0, header->sectionSize(column), height());
    }
}

void GridFilterRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

QLineEdit* GridFilterRow::box(int column) const {
    return boxes_.value(column);
}

void GridFilterRow::clear() {
    for (QLineEdit* box : std::as_const(boxes_))
        box->clear();
}

FilterCriterion GridFilterRow::parse(const QString& field, const QString& typed) {
    static const QString operators[] = {QStringLiteral("<>"), QStringLiteral(">="),
                                        QStringLiteral("<="), QStringLiteral("="),
                                        QStringLiteral(">"),  QStringLiteral("<")};
    const QString text = typed.trimmed();
    // Two-character operators are tried first, so that ">=5" is not read as ">" with the value
    // "=5". Example: " >= 10 " gives >= and 10, "<>" alone gives <> with a null value, and "abc"
    // gives = and abc.
    for (const QString& op : operators) {
        if (text.startsWith(op)) {
            const QString value = text.mid(op.size()).trimmed();
            return {field, op, {value.isEmpty() ? QVariant() : QVariant(value)}};
        }
    }
    return {field, QStringLiteral("="), {text}};
}

FilterCriteriaList GridFilterRow::criteria(const QStringList& fields) const {
    FilterCriteriaList list;
    for (int column = 0; column < boxes_.size() && column < fields.size(); ++column) {
        const QString typed = boxes_.at(column)->text();
        // Blank boxes and boxes of hidden columns add no criterion, and columns beyond the end of
        // fields are not read.
        if (typed.trimmed().isEmpty() || boxes_.at(column)->isHidden())
            continue;
        FilterItem item;
        item.criterion = parse(fields.at(column), typed);
        list.items.push_back(std::move(item));
    }
    return list;
}
