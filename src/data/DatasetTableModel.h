// A table model over a TDDSet for list grids: one row per record, one column per field, the
// fields' display labels (else their names) as headers, and editing in place (edit, assign,
// post) where the dataset allows modifications. A header can be given another text (the
// screen translation does): it is kept by field name, so it survives the dataset's reopening,
// and the header's own text stays readable under SourceHeaderRole.
//
// Thread affinity: UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

class TDDSet;

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    //! `dataset` is not owned; the model follows its opens, closes and posts.
    explicit DatasetTableModel(TDDSet* dataset, QObject* parent = nullptr);

    //! The header's own text (the field's display label, else its name), whatever it shows.
    static constexpr int SourceHeaderRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    //! Shows `value` as the horizontal header of the field in `section` (display or edit role).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    //! Moves to the row, edits, assigns and posts. A refusal (Abort) answers false; any other
    //! error cancels the edit, goes to the application's error display and answers false.
    //! Without post-each-edit the row stays in edit for its owner to post (moving to another
    //! row posts it); then an error leaves the row as it is.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    //! Whether each cell edit is posted at once (the default).
    void setPostEachEdit(bool post) { postEachEdit_ = post; }

private:
    void reset();
    bool assign(const QModelIndex& index, const QVariant& value);

    QPointer<TDDSet> dataset_;
    QHash<QString, QString> headers_; //!< field name -> the header shown instead of its own
    bool postEachEdit_ = true;
};
