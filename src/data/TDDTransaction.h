// A transaction over several TDDSets. With cached updates its members keep their posts and
// deletes in memory; Post writes all of them in one database transaction on the first
// member's connection, masters before details, and on any failure rolls back and puts every
// member's pending changes back for another attempt.
//
// The transaction holds references to its members and never frees them; a member leaves
// the list when it is destroyed or joins another transaction.
//
// Thread affinity: UI thread only.
#pragma once

#include <QList>
#include <QObject>

class TDDSet;

class TDDTransaction : public QObject {
    Q_OBJECT
public:
    explicit TDDTransaction(QObject* parent = nullptr);
    ~TDDTransaction() override;

    //! Adds `dataset` once; in cached-update mode it switches to batch-optimistic locking.
    void AddDataSet(TDDSet* dataset);
    //! Takes `dataset` off the member list (its own eTransaction is not changed).
    void RemoveDataSet(TDDSet* dataset);
    //! The member whose object name is `name` (case-insensitive), null when none.
    TDDSet* FindDataSet(const QString& name) const;
    int DatasetCount() const { return int(members_.size()); }
    TDDSet* DataSets(int index) const { return members_.at(index); }

    //! Posts every member still editing or inserting; with cached updates then writes all
    //! members' changes in one database transaction (nothing when read-only). On failure
    //! the transaction is rolled back, the pending changes are restored and the error is
    //! thrown again.
    void Post();
    //! Discards every member's changes (nothing when read-only).
    void Cancel();
    //! Opens every member that is closed, masters first.
    void Open();
    //! Closes every member, masters before details.
    void Close();
    bool HasChanges() const;
    bool HasUncommittedChanges() const;

    bool CachedUpdates() const { return cachedUpdates_; }
    //! Switches every member between batch-optimistic and optimistic locking.
    void setCachedUpdates(bool cached);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    bool Commiting = false;
    bool Rollbacking = false;

private:
    QList<TDDSet*> mastersFirst() const;
    void writeCachedChanges(const QList<TDDSet*>& order);

    QList<TDDSet*> members_;
    bool cachedUpdates_ = false;
    bool readOnly_ = false;
};
